// Writes the seeds of the path import target from tools/pathgen: a two-map path with a
// portal and obstacles, and a maze; of the expansion target, a walled ground. Usage:
// path_fuzz_seeds <corpus root>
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
    // Expansion: flat 8 x 8 ground walled by high samples, one start point, one placement.
    std::vector<uint8_t> bloat = {0, 6, 6};
    for (unsigned j = 0; j < 8; ++j)
        for (unsigned i = 0; i < 8; ++i)
            bloat.push_back(i < 2 || j < 2 || i > 5 || j > 5 ? 255 : 128);
    bloat.insert(bloat.end(), {0, 1, 40, 40, 20});
    const std::vector<uint8_t> stripped = PathGenStripped(1, {336, -336}, 0);
    bloat.insert(bloat.end(), stripped.begin(), stripped.end());
    bool ok = parsed;
    ok &= FuzzSeedWrite(argv[1], "path_bloat", "walled_ground", bloat.data(), bloat.size(), -1);
    ok &= FuzzSeedWrite(argv[1], "path_import", "two_maps", twoBytes.data(), twoBytes.size(), -1);
    ok &= FuzzSeedWrite(argv[1], "path_import", "maze", maze.data(), maze.size(), -1);
    return ok ? 0 : 1;
}
