// card_msg.cpp - the card link's message sink.
#include "control/link/card_msg.h"

namespace {
card_message_fn g_sink = nullptr;
}

void card_messages_set_sink(card_message_fn fn)
{
    g_sink = fn;
}

void card_message(const char* key, const std::string& text, int ms)
{
    if (g_sink)
        g_sink(key, text, ms);
}
