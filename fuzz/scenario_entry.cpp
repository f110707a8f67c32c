/*
 * Hands the bytes uncopied to the script parser and returns 0 whatever it finds.
 */
#include <string_view>

#include "app/scenario_parse.h"
#include "entries.h"

namespace mv::fuzz {

int scenarioFile(const std::uint8_t* data, std::size_t size) {
  scn::parseScript(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

}  // namespace mv::fuzz
