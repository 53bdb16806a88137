#include "ProgramInfo.h"

#include <cstring>

InfoRequest FindInfoRequest(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return InfoRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return InfoRequest::Version;
    }
    return InfoRequest::None;
}
