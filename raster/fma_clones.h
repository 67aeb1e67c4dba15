#pragma once

// Marks a hot function to be compiled twice, once for processors with fused
// multiply-add instructions, the right copy chosen at load time. Results are the
// same either way: std::fma rounds once in software and in hardware alike, and
// no other operation is contracted.
// The choice at load time needs the ELF loader's indirect functions, which
// Windows executables lack.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
#define STRANDEL_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define STRANDEL_FMA_CLONES
#endif
