// pelk4-ppdgen FOLDER: writes the PPD file of every language family of the
// capability table into FOLDER (run by the build).
#include <cstdio>
#include <fstream>
#include <string>

#include "capabilities/capability_table.h"
#include "cups_filter/ppd_writer.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelk4-ppdgen FOLDER\n");
        return 2;
    }
    for (const caps::Family& f : caps::Families()) {
        const std::string path = std::string(argv[1]) + "/" + PpdFileName(f);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << PpdText(f);
        out.close();
        if (!out) {
            std::fprintf(stderr, "pelk4-ppdgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
