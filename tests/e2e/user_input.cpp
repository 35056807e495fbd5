#include "user_input.h"

#include <vector>

namespace testinput {
namespace {

constexpr DWORD kRestMs = 50;
constexpr DWORD kGiveUpMs = 5000;

// Waits until the pointer has stayed on `target` for kRestMs. Under Wine the display's echo
// of an earlier move can arrive after a later one and set the pointer back for a moment; an
// action taken in that moment would happen at the old place.
bool pointerRestsAt(POINT target) {
    const DWORD start = GetTickCount();
    DWORD arrived = 0;
    bool there = false;
    for (;;) {
        POINT now = {};
        const DWORD time = GetTickCount();
        if (!GetCursorPos(&now) || now.x != target.x || now.y != target.y) {
            there = false;
        } else if (!there) {
            there = true;
            arrived = time;
        } else if (time - arrived >= kRestMs) {
            return true;
        }
        if (time - start > kGiveUpMs) return false;
        Sleep(5);
    }
}

// The absolute coordinate that names the centre of `pixel`: the input's 0..65535 range spread
// over the screen's pixels. Rounding to the pixel's edge instead misses some pixels.
LONG absolute(LONG pixel, int screenPixels) {
    return static_cast<LONG>((2LL * pixel + 1) * 65536 / (2LL * screenPixels));
}

INPUT mouse(DWORD flags) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

INPUT moveTo(POINT screen) {
    INPUT move = mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
    move.mi.dx = absolute(screen.x, GetSystemMetrics(SM_CXSCREEN));
    move.mi.dy = absolute(screen.y, GetSystemMetrics(SM_CYSCREEN));
    return move;
}

// Wine keeps a pointer position of its own and moves the display's pointer only for a move
// that changes it. The process under the pointer reports the display's pointer back to Wine (the
// echo of a move), at times after the next move, which sets Wine's position without moving the
// display's pointer. When it sets it to the very pixel that the next move goes to, that move
// changes nothing and the display's pointer stays where it was; GetCursorPos, which reads the
// display's pointer once 100 ms have passed without input, then never sees the pointer arrive.
// So each move goes to the pixel beside its target first: the step from there always changes
// Wine's position, and the display's pointer follows it.
POINT beside(POINT screen) {
    return {screen.x + 1 < GetSystemMetrics(SM_CXSCREEN) ? screen.x + 1 : screen.x - 1, screen.y};
}

bool send(std::vector<INPUT> inputs) {
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

struct Key {
    const char* name;
    WORD virtualKey;
    bool extended;  // a key of the block between the main keys and the number pad
};

const Key kKeys[] = {
    {"Return", VK_RETURN, false}, {"Escape", VK_ESCAPE, false}, {"Tab", VK_TAB, false},
    {"Space", VK_SPACE, false},   {"Alt", VK_MENU, false},      {"F4", VK_F4, false},
    {"Prior", VK_PRIOR, true},    {"Next", VK_NEXT, true},      {"Home", VK_HOME, true},
    {"End", VK_END, true},        {"Left", VK_LEFT, true},      {"Up", VK_UP, true},
    {"Right", VK_RIGHT, true},    {"Down", VK_DOWN, true},
};

const Key* findKey(const std::string& name) {
    for (const Key& key : kKeys)
        if (name == key.name) return &key;
    return nullptr;
}

INPUT keyboard(const Key& key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key.virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key.virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (key.extended ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
    return input;
}

// The key names of one chord ("Alt+F4"), or nothing when one is unknown.
std::vector<const Key*> chordKeys(const std::string& chord) {
    std::vector<const Key*> keys;
    for (size_t start = 0; start <= chord.size();) {
        size_t end = chord.find('+', start);
        if (end == std::string::npos) end = chord.size();
        const Key* key = findKey(chord.substr(start, end - start));
        if (!key) return {};
        keys.push_back(key);
        start = end + 1;
    }
    return keys;
}

}  // namespace

bool placePointer(POINT screen) {
    const POINT first = beside(screen);
    return SetCursorPos(first.x, first.y) && SetCursorPos(screen.x, screen.y) && pointerRestsAt(screen);
}

bool moveMouseTo(POINT screen) { return send({moveTo(beside(screen)), moveTo(screen)}) && pointerRestsAt(screen); }

bool pressMouseButton() { return send({mouse(MOUSEEVENTF_LEFTDOWN)}); }

bool releaseMouseButton() { return send({mouse(MOUSEEVENTF_LEFTUP)}); }

bool clickMouseButton() { return send({mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)}); }

bool clickAt(POINT screen) { return moveMouseTo(screen) && clickMouseButton(); }

bool pressKeys(const std::string& keys) {
    std::vector<INPUT> inputs;
    for (size_t start = 0; start < keys.size();) {
        size_t end = keys.find(' ', start);
        if (end == std::string::npos) end = keys.size();
        if (end > start) {
            const std::vector<const Key*> chord = chordKeys(keys.substr(start, end - start));
            if (chord.empty()) return false;
            for (const Key* key : chord) inputs.push_back(keyboard(*key, false));
            for (auto key = chord.rbegin(); key != chord.rend(); ++key) inputs.push_back(keyboard(**key, true));
        }
        start = end + 1;
    }
    return !inputs.empty() && send(inputs);
}

}  // namespace testinput
