// keys.h - names of the PC keys and their set-1 scan codes, for the key
// script and the window's key map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct front_key {
    const char* name;
    uint8_t scan;  // make code without the E0 prefix
    bool ext;      // E0-prefixed (grey keys, right Ctrl and Alt, keypad Enter and /)
    int usb;       // USB HID usage (the window's scan code), 0 for none
};

// The key of a name, case-insensitive ("F1", "Esc", "Up", "A", "KP5", "-"); null
// when unknown.
const front_key* front_key_by_name(const std::string& name);
// The key of a USB HID usage; null when the PC keyboard has none.
const front_key* front_key_by_usb(int usb);

// Appends the make or break code of a key, E0 prefix included.
void front_key_make(const front_key& k, std::vector<uint8_t>* codes);
void front_key_break(const front_key& k, std::vector<uint8_t>* codes);

// A name with modifier prefixes ("Alt-S", "Ctrl-Shift-F1", "Shift-Tab"):
// the key and its modifiers.  False for an unknown name.
bool front_key_combo(const std::string& text, const front_key** key,
                     std::vector<const front_key*>* modifiers);

// The codes of one press and release of a combination: modifiers down, key
// down, key up, modifiers up.
void front_combo_stroke(const front_key& key, const std::vector<const front_key*>& modifiers,
                        std::vector<uint8_t>* codes);

// The stroke that types a character on the US layout; false for a character
// the keyboard has no key for.
bool front_char_stroke(char ch, std::vector<uint8_t>* codes);
