#pragma once
// Joins text pieces. (GCC 12 at -O3 warns falsely, -Wrestrict, about
// "literal" + std::string temporaries; appending avoids that pattern.)

#include <string>
#include <string_view>

template <typename... TParts>
std::string Cat(const TParts&... Parts) {
  std::string Out;
  (Out.append(std::string_view(Parts)), ...);
  return Out;
}
