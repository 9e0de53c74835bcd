// What the processor offers beyond the baseline x86-64 instruction set, for
// the engine's few hot paths that have a faster form: CRC32 folded by
// carry-less multiplication, BLAKE2sp's eight leaves side by side, and the
// RAR 2.9 and RAR 5 decoding loops with shifts by a count held in a register
// in one step. Each answer is looked up once.
//
// With INSTALLER_RAR_BASELINE set to anything but an empty value, every
// answer is no: the baseline forms run, as on an older processor (the tests
// run them this way too).
#pragma once

namespace installer::rar {

// PCLMULQDQ and SSE4.1.
bool HasCarrylessMultiply();
// AVX-512F, AVX-512VL and VPCLMULQDQ: four carry-less products at a time.
bool HasWideCarrylessMultiply();
bool HasAvx2();
// BMI1 and BMI2.
bool HasBitManipulation();

}  // namespace installer::rar

// The target of a function built for the processors HasBitManipulation
// answers yes for (functions it inlines are built the same way).
#if defined(__x86_64__)
#define RAR_BIT_MANIPULATION_TARGET __attribute__((target("bmi,bmi2")))
#else
#define RAR_BIT_MANIPULATION_TARGET
#endif
