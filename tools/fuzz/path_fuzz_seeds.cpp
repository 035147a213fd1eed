// Writes the seeds of the path import target from tools/pathgen: a two-map path with a
// portal and obstacles, and a maze. Usage: path_fuzz_seeds <corpus root>
#include <string>

#include "fuzz_util.h"
#include "pathgen/pathgen.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    PathGenDesc two;
    std::string error;
    const bool parsed = PathGenParse("map\nband 0 100\ntrap 0 100 0 100 right 0\nportal 1 1\n"
                                     "map\nband 0 100\ntrap 100 200 100 200 left 0\nportal 1 0\n"
                                     "prop 0 4\nrect 0 0 2048 2048\nobstacle 500 500 40\n",
                                     &two, &error);
    const std::vector<uint8_t> twoBytes = PathGenWrite(two);
    const std::vector<uint8_t> maze = PathGenWrite(PathGenMaze(6, 5, 200, 5));
    bool ok = parsed;
    ok &= FuzzSeedWrite(argv[1], "path_import", "two_maps", twoBytes.data(), twoBytes.size(), -1);
    ok &= FuzzSeedWrite(argv[1], "path_import", "maze", maze.data(), maze.size(), -1);
    return ok ? 0 : 1;
}
