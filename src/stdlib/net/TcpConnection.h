#pragma once
// TCP connections of programs, plain or TLS (Network.TCP.Connect): POSIX sockets polled in short slices so
// that every wait ends within its limit or at the run's Stop, and OpenSSL with the system's trust (plus
// the host's extra certificate file), SNI and host-name checks.

#include "language/values/Value.h"

namespace tolvarine {

// The object of class "TCP" that the Network module carries as its TCP property.
InstanceRef makeTcpObject();

} // namespace tolvarine
