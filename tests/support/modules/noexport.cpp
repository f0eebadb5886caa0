// A module named like the utility module that lacks its settings reader.
extern "C" __attribute__((visibility("default"))) int pelk4su_without_reader() { return 0; }
