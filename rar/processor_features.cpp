#include "rar/processor_features.h"

#include <cstdlib>

namespace installer::rar {
namespace {

bool Baseline() {
  static const bool baseline = [] {
    const char* value = std::getenv("INSTALLER_RAR_BASELINE");
    return value != nullptr && *value != '\0';
  }();
  return baseline;
}

}  // namespace

#if defined(__x86_64__)
bool HasCarrylessMultiply() {
  static const bool has =
      !Baseline() && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

bool HasWideCarrylessMultiply() {
  static const bool has = !Baseline() && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
  return has;
}

bool HasAvx2() {
  static const bool has = !Baseline() && __builtin_cpu_supports("avx2");
  return has;
}

bool HasBitManipulation() {
  static const bool has =
      !Baseline() && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return has;
}
#else
bool HasCarrylessMultiply() { return false; }
bool HasWideCarrylessMultiply() { return false; }
bool HasAvx2() { return false; }
bool HasBitManipulation() { return false; }
#endif

}  // namespace installer::rar
