#pragma once
// Pieces of version-5 project files with layouts of their own: the old
// 936-byte system-environment block, the script text and the script's
// event switches. Read only; the script is stored, never run.

#include <cstdint>

class CFile;
class QemBase;
class QemSysEnv;

// The 936-byte block's fields into `env`; every other field keeps its value.
void ConvertSysEnvV5(QemSysEnv& env, const uint8_t* block);

// Copies the whole of `source` into `target` unless it is a scrambled
// project script (its signature and a zero byte lead it): such a script is
// not taken from these files. 1 when copied; `flags` (optional) becomes 0.
int ReadScriptTextV5(CFile* source, CFile* target, int* flags);

// Switches on the project's script events whose bits are set in `bitSet`
// (`words` little-endian uint32 words; bit k of word k/32 for event k):
// events 1 to 3 and 8 to 29.
void ApplyScriptEventsV5(QemBase& project, const uint32_t* bitSet, int words);
