// A picture played whole into a new KVX writer device: how the editors open a picture (into a
// copy in memory), save it (the copy into its file) and bake their transforms into it. Whatever
// the replay missed is said: the report counts it and the status tells whether the copy holds
// the whole picture.
#pragma once

#include "kvxplayer.h"
#include "kvxwdev.h"

#include <cstdint>

struct KvxCopyReport {
    int32_t damaged; // instructions of the picture that could not be read
    int32_t refused; // operations the writer could not store
    int32_t wrapped; // coordinates a 16-bit copy stores wrapped
};

// Some instructions did not reach the copy (the report says which kind); the target holds the
// rest.
constexpr int kKvxCopyIncomplete = 302;

// KvxCopyPicture options.
constexpr unsigned kKvxCopyAllowWrap = 1; // write a 16-bit copy even when coordinates wrap

// Plays the picture whole into a writer device made by `desc` (its target given by the caller),
// with `transform` (may be null) in force, and finishes it → 0 when the target holds all of the
// picture; kKvxCopyIncomplete when something was missed; kKvxDoesNotFit16, before anything is
// written, for a 16-bit copy whose coordinates do not fit (unless kKvxCopyAllowWrap); or the
// player's or the writer's failure. `report` (may be null) receives the counts.
int KvxCopyPicture(KvxPlayerHandle* player, const UdxKvxWriterDesc& desc, const TransfoMatrix* transform,
                   unsigned options, KvxCopyReport* report);
