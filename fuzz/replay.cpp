// replay.cpp — runs the fuzz target's reading on every file in the folders given (the
// inputs the fuzzer once broke the reader with), in the normal build, under ctest. A
// crash, an escaping exception or a sanitizer report fails the run; a file that the engine
// rejects with jet::Error passes, since that is the sound answer to a damaged file.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "read_all.h"

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
                    files.push_back(entry.path());
                }
            }
        } else {
            files.push_back(arg);
        }
    }
    std::sort(files.begin(), files.end());
    int failed = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        std::printf("%s (%zu bytes)\n", file.string().c_str(), bytes.size());
        std::fflush(stdout);
        try {
            fuzzing::readAll(bytes.data(), bytes.size());
        } catch (const std::exception& e) {
            std::printf("  FAILED: escaped %s\n", e.what());
            ++failed;
        }
    }
    std::printf("%zu inputs, %d failed\n", files.size(), failed);
    return failed == 0 ? 0 : 1;
}
