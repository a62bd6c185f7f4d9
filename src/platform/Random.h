#pragma once
// Bytes from the system's cryptographically secure random source (the kernel's for short requests,
// OpenSSL's for long ones); safe from any thread.

#include "platform/Result.h"

#include <cstddef>

namespace tolvarine {

// `count` random bytes, or the source's error (it only fails when the system cannot seed it).
Result<Bytes> secureRandomBytes(std::size_t count);

} // namespace tolvarine
