// sfc-probe [--drive X] [--rom-bytes N --output FILE]: see probe.h.
#include "probe/probe.h"

#include <iostream>

int main(int argc, char **argv)
{
    return probe::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
