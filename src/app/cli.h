// The command line of the molvaren binary.
#pragma once

namespace mv {

int runCli(int argc, char** argv);

}  // namespace mv
