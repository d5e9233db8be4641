// The three slot reels and the values they give the categories in a turn.
#include <cstring>

#include "door/tdoor.h"
#include "game/zqn21.h"

int16_t roll1, roll2, roll3;
// Points per category for this turn, indexed like the faces; 0 means unlit, so it is neither shown
// nor selectable. Entry 0 is lit only by the wild card.
int16_t cat[7];

namespace {

struct Face {
    const char* top;
    const char* bottom;
    int colour;
};

// Faces 0 (the wild card) to 6; \xB0 is the light-shade block.
const Face kFaces[7] = {
    {"\xB0\xB0WILD\xB0\xB0", "\xB0\xB0" "CARD\xB0\xB0", 4},
    {"\xB0People\xB0", "\xB0Places\xB0", 3},
    {"\xB0\xB0" "Fun\xB0\xB0\xB0", "\xB0Times\xB0\xB0", 12},
    {"\xB0\xB0Sci/\xB0\xB0", "\xB0\xB0Tech\xB0\xB0", 14},
    {"\xB0" "Cul-\xB0\xB0\xB0", "\xB0\xB0ture\xB0\xB0", 6},
    {"\xB0Nature\xB0", "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0", 2},
    {"\xB0Games/\xB0", "\xB0Sports\xB0", 1},
};

// Both halves of each face are eight characters wide, so a new face fully covers the last; text
// over nine would overrun these buffers.
void PrintSlot(int column, int roll) {
    if (roll < 0 || roll > 6) return;
    char category1[10];
    char category2[10];
    std::strcpy(category1, kFaces[roll].top);
    std::strcpy(category2, kFaces[roll].bottom);
    TDSetColor(kFaces[roll].colour, 0);
    TDGotoXY(column, 5);
    TDPuts(category1);
    TDGotoXY(column, 6);
    TDPuts(category2);
}

// Each matching reel doubles the value: 0, 50, 100, 200. Rolls 0, 3, 3 leave category 3 at 200 and
// the others at 50.
void Light(int entry) { cat[entry] = static_cast<int16_t>(cat[entry] == 0 ? 50 : cat[entry] * 2); }

void LightFace(int face) {
    if (face == 0)
        LightAll();
    else if (face >= 1 && face <= 6)
        Light(face);
}

}  // namespace

void Spin() {
    Menu();
    roll1 = static_cast<int16_t>(d7());
    PrintSlot1(roll1);
    roll2 = static_cast<int16_t>(d7());
    PrintSlot2(roll2);
    roll3 = static_cast<int16_t>(d7());
    PrintSlot3(roll3);
    // GetChoices adds to what is here, so without this clearing the last turn's values would keep
    // doubling.
    for (int16_t& value : cat) value = 0;
}

// Scales a draw of 0 to 32767 down to 0 to 6, exactly the face indexes.
int d7() { return zqn::random(7); }

void PrintSlot1(int roll) { PrintSlot(19, roll); }
void PrintSlot2(int roll) { PrintSlot(35, roll); }
void PrintSlot3(int roll) { PrintSlot(51, roll); }

void GetChoices() {
    LightFace(roll1);
    LightFace(roll2);
    LightFace(roll3);
}

void Light1() { Light(1); }
void Light2() { Light(2); }
void Light3() { Light(3); }
void Light4() { Light(4); }
void Light5() { Light(5); }
void Light6() { Light(6); }
void LightAll() {
    for (int entry = 0; entry <= 6; ++entry) Light(entry);
}
