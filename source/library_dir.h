// Where the project's shared objects live: the folder libpelk4platform.so
// was loaded from (the build's lib/, or the install's library folder). The
// renderer's editions (spooler/, framebuffer/), their utility modules and
// the document reader modules lie in it, so a program finds them wherever
// it runs from, without a folder taken from its environment.
#pragma once

#include <string>

// The folder of libpelk4platform.so ("" when it cannot be told). A program
// that links the platform layer in has no such file: its own folder then.
std::string RendererLibraryDir();
