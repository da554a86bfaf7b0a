#pragma once

// The disk flushes this process asks for: fdatasync and fsync, counted and timed where they are called.
// The benchmark that links sync_count.cpp defines both functions itself, so every caller in the process
// (SQLite's shared library included) reaches these definitions before the C library's.

namespace si::bench {

// fdatasync and fsync calls of this process so far.
long long SyncCalls();

// The seconds spent in them so far.
double SyncSeconds();

}  // namespace si::bench
