// The middleware's C++ names of IDL basic types that the model's middleware types use
// (sequence<long long> is std::vector<rti::core::int64>). A program built with the middleware
// gets them from its headers instead and leaves this one out (CODEGEN_WITH_MIDDLEWARE).
#pragma once

#ifndef CODEGEN_WITH_MIDDLEWARE
namespace rti::core {
using int64 = long long;
using uint64 = unsigned long long;
} // namespace rti::core
#endif
