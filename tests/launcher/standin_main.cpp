// Stand-in for Tovarin in the launcher's tests: writes its working folder, its argument count
// and its DISPLAY to "standin_record.txt" beside itself, then ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path self = argc > 0 ? fs::absolute(argv[0]) : fs::current_path() / "x";
    const fs::path record = self.parent_path() / "standin_record.txt";
    const fs::path partial = self.parent_path() / "standin_record.part";
    const char* display = std::getenv("DISPLAY");
    {
        std::ofstream out(partial);
        out << fs::current_path().string() << '\n'
            << (argc - 1) << '\n'
            << (display ? display : "") << '\n';
    }
    // Renamed into place so a reader never sees half a record.
    fs::rename(partial, record);
    return 0;
}
