// The resource lists of a PostScript job: the inks, the fonts with the characters used and the
// placed files, which the resource scan fills before the job is written.
#include "udxps.h"

#include <cmath>

int PsInkListMaxFrequency(const PrintJob* job) {
    const PsInkList* list = job && job->state ? job->state->inkList : nullptr;
    if (!list || !list->entries) return 0;
    double best = 0;
    for (int i = 0; i < list->count; ++i)
        best = std::max(best, list->entries[i].frequency);
    return static_cast<int>(std::round(best));
}
