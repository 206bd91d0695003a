// card_msg.h - how the card link tells the operator something.
//
// Every text goes out by key with its formatted text and the time it stays
// up.  The message box of the toolkit installs the sink; tests record.
#pragma once

#include <string>

using card_message_fn = void (*)(const char* key, const std::string& text, int ms);
void card_messages_set_sink(card_message_fn fn);
void card_message(const char* key, const std::string& text, int ms);
