// The tables of the 4-bit ADPCM codes shared by the sample codec, the APC
// codec and the data kit's encoders.  Constants only: the kit includes this
// header without linking the media library.
//
// A code is a sign bit (8) and three magnitude bits (4, 2, 1) measured in
// steps of the channel's current step size; after each code the channel's
// step index moves by the code's magnitude bits and stays within 0..88.
#pragma once

#include <cstdint>

// The 89 step sizes, each about 1.1 times the one before, from 7 to the
// largest 16-bit sample.
inline constexpr int16_t kAdpcmSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

// The step index's move after a code, by its three magnitude bits.
inline constexpr int8_t kAdpcmIndexMoves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The APC encoder's back-off: a code whose reconstruction would leave the
// 16-bit range is replaced, step by step, by one of smaller effect in that
// direction (above 32767 by the overflow table, below -32768 by the
// underflow table).
inline constexpr uint8_t kApcBackOffOverflow[16] = {9, 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 15};
inline constexpr uint8_t kApcBackOffUnderflow[16] = {1, 2, 3, 4, 5, 6, 7, 7, 1, 0, 9, 10, 11, 12, 13, 14};
