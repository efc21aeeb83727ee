// libvncclient's DES of VNC authentication, the tests' reference for the answer to a challenge:
// the library exports it (its Debian symbols file lists it since 0.9.10), none of its installed
// headers declares it.
#pragma once

extern "C" void rfbClientEncryptBytes(unsigned char* bytes, char* passwd);
