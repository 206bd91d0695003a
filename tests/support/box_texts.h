// box_texts.h - the texts of the message boxes a recorder saw, for tests.
#pragma once

#include <string>
#include <vector>

#include "shared/ui/boxes/msgbox.h"

// The non-empty texts of the timed boxes in order (the removals left out).
inline std::vector<std::string> box_texts(const box_recorder& r)
{
    std::vector<std::string> v;
    for (const box_event& e : r.events)
        if (e.kind == box_event::BOX && !e.text.empty())
            v.push_back(e.text);
    return v;
}

// The lines the recorder saw added to the operator message area, in order.
inline std::vector<std::string> area_texts(const box_recorder& r)
{
    std::vector<std::string> v;
    for (const box_event& e : r.events)
        if (e.kind == box_event::AREA)
            v.push_back(e.text);
    return v;
}
