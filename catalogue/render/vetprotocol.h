#pragma once
// What the window and the face checker (glyphora-facevet) say to each other:
// one request a line on the checker's standard input, one verdict a line on
// its standard output, every field in a form a line break cannot be part of.

#include "catalogue/render/facevetting.h"

#include <cstdint>
#include <string>

namespace glyphora {

std::string EncodeQuery(uint64_t id, const VetQuery &query);
bool DecodeQuery(const std::string &line, uint64_t &id, VetQuery &query);
std::string EncodeVerdict(uint64_t id, const VetVerdict &verdict);
bool DecodeVerdict(const std::string &line, uint64_t &id, VetVerdict &verdict);

} // namespace glyphora
