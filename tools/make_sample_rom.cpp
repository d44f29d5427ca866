// Writes the project's sample ROM image: an iNES file with two 16 KiB PRG banks and one
// 8 KiB CHR bank, five pages in all; and, when asked, a second, smaller sample with no CHR
// bank at all, whose start-up routine copies its tiles into the picture unit's CHR RAM.
// Every tile is drawn below as text, one character per pixel ('.' for 0, '1' to '3' for
// the other values); the tile encoding here is written out again on purpose, so that the
// samples do not depend on the code they are meant to test.
//
// Usage: make_sample_rom OUTPUT.NES [CHR_RAM_OUTPUT.NES]

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t header_size = 16;
constexpr std::uint8_t prg_count = 2;  // 16 KiB units
constexpr std::uint8_t chr_count = 1;  // 8 KiB units
constexpr std::size_t prg_unit = 16384;
constexpr std::size_t chr_unit = 8192;
constexpr std::size_t prg_size = prg_count * prg_unit;
constexpr std::size_t chr_size = chr_count * chr_unit;
constexpr std::size_t image_size = header_size + prg_size + chr_size;

constexpr std::size_t page_size = 8192;
constexpr std::size_t tile_size = 16;
constexpr std::size_t plane_size = 8;
constexpr std::size_t tile_side = 8;
constexpr std::size_t sheet_columns = 32;
constexpr std::size_t sheet_rows = 16;

// The PRG data is mapped at $8000 to $FFFF; the vectors take its last six bytes.
constexpr std::uint16_t prg_base = 0x8000;
constexpr std::size_t vector_bytes = 6;

// A picture placed in a page's tile sheet with its top-left corner at tile (column, row).
// Each text line is one pixel row; blanks only separate tiles or figures for the reader.
struct artwork {
    std::size_t column;
    std::size_t row;
    std::string_view pixels;
};

constexpr bool is_pixel(char c) {
    return c == '.' || (c >= '1' && c <= '3');
}

constexpr std::uint8_t pixel_value(char c) {
    return c == '.' ? std::uint8_t{0} : static_cast<std::uint8_t>(c - '0');
}

// The pixel rows of a picture, blanks removed, empty lines skipped.
std::vector<std::string> pixel_rows(std::string_view pixels) {
    std::vector<std::string> rows;
    std::string row;
    for (const char c : pixels) {
        if (c == '\n') {
            if (!row.empty()) {
                rows.push_back(row);
            }
            row.clear();
        } else if (c != ' ') {
            row.push_back(c);
        }
    }
    if (!row.empty()) {
        rows.push_back(row);
    }
    return rows;
}

// Checked when the program is compiled: every row has the same whole number of tiles,
// there is a whole number of tile rows, only pixel characters occur, and the picture
// stays inside the sheet.
constexpr bool well_formed(const artwork& art) {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t row_width = 0;
    for (std::size_t i = 0; i <= art.pixels.size(); ++i) {
        const char c = i < art.pixels.size() ? art.pixels[i] : '\n';
        if (c == '\n') {
            if (row_width != 0) {
                if (height != 0 && row_width != width) {
                    return false;
                }
                width = row_width;
                ++height;
            }
            row_width = 0;
        } else if (c != ' ') {
            if (!is_pixel(c)) {
                return false;
            }
            ++row_width;
        }
    }
    return width != 0 && width % tile_side == 0 && height % tile_side == 0 &&
           art.column + width / tile_side <= sheet_columns &&
           art.row + height / tile_side <= sheet_rows;
}

// Encodes the picture into the page's tiles: plane 0 holds bit 0 of each value and
// plane 1 bit 1, one byte per pixel row, the leftmost pixel in the top bit.
void draw(std::span<std::uint8_t> page, std::size_t column, std::size_t row,
          const std::vector<std::string>& rows) {
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const std::size_t tile = (row + y / tile_side) * sheet_columns + column + x / tile_side;
            const std::size_t plane0 = tile * tile_size + y % tile_side;
            const std::size_t plane1 = plane0 + plane_size;
            const auto bit = static_cast<std::uint8_t>(0x80U >> (x % tile_side));
            const std::uint8_t value = pixel_value(rows[y][x]);
            page[plane0] = static_cast<std::uint8_t>((value & 1U) != 0 ? page[plane0] | bit
                                                                       : page[plane0] & ~bit);
            page[plane1] = static_cast<std::uint8_t>((value & 2U) != 0 ? page[plane1] | bit
                                                                       : page[plane1] & ~bit);
        }
    }
}

void draw(std::span<std::uint8_t> page, const artwork& art) {
    draw(page, art.column, art.row, pixel_rows(art.pixels));
}

// ---------------------------------------------------------------------------------------
// Page 5, the CHR data. Pattern table 0 (sheet rows 0 to 7) holds the background: a few
// ground tiles, the font at the tile numbers of its ASCII codes ($20 to $5F), so that the
// program's text is plain ASCII, and larger background pieces. Pattern table 1 (rows 8 to
// 15) holds the sprites.

constexpr std::array chr_art = {
    // $01-$0B: brick, grass, earth, water (two frames), stone, planks, ladder, spikes,
    // night sky, tree trunk.
    artwork{1, 0, R"(
33333.33 2.2..2.. 11111111 33111111 11113311 33333332 22222222 2......2 ........ ........ .112211.
11111.11 2222.22. 11311111 11331133 11331133 32222221 2222.222 2......2 ..3...3. ........ .121221.
11111.11 22222222 11111131 11113311 33111111 32222221 22222222 23333332 .331.331 ......1. .112121.
........ 23222322 11111111 11111111 11111111 32222221 ........ 2......2 .331.331 ........ .122211.
3.333333 22222222 13111111 11111111 11111111 32222221 22222222 2......2 33113311 ..3..... .112221.
1.111111 12121212 11111311 11133111 31111113 32222221 222222.2 2......2 33113311 ........ .121211.
1.111111 11111111 11111111 13311331 11333111 32222221 22222222 23333332 11111111 .....1.. .112121.
........ 11311111 11131111 11111111 11111111 21111111 ........ 2......2 11111111 ........ .122211.
)"},

    // $20-$3F: space, punctuation and digits.
    artwork{0, 1, R"(
........ ...33... .33.33.. .33.33.. ...3.... 33....3. .333.... ...33...
........ ...33... .33.33.. 3333333. .333333. 33...33. 33.33... ...33...
........ ...33... .3..3... .33.33.. 33.3.... ....33.. .333.... ..33....
........ ...33... ........ .33.33.. .33333.. ...33... 3333.33. ........
........ ...33... ........ 3333333. ...3.33. ..33.... 33.333.. ........
........ ........ ........ .33.33.. 333333.. .33...33 33..33.. ........
........ ...33... ........ ........ ...3.... 3....33. .333.33. ........
........ ........ ........ ........ ........ ........ ........ ........
)"},
    artwork{8, 1, R"(
....33.. ..33.... ........ ........ ........ ........ ........ ......33
...33... ...33... .33.33.. ...33... ........ ........ ........ .....33.
..33.... ....33.. ..333... ...33... ........ ........ ........ ....33..
..33.... ....33.. 3333333. .333333. ........ .333333. ........ ...33...
..33.... ....33.. ..333... ...33... ........ ........ ........ ..33....
...33... ...33... .33.33.. ...33... ...33... ........ ...33... .33.....
....33.. ..33.... ........ ........ ...33... ........ ...33... 33......
........ ........ ........ ........ ..33.... ........ ........ ........
)"},
    artwork{16, 1, R"(
.33333.. ...33... .33333.. .33333.. ....333. 3333333. ..3333.. 3333333.
33...33. ..333... 33...33. 33...33. ...3333. 33...... .33..... 33...33.
33..333. .3333... .....33. .....33. ..33.33. 333333.. 33...... ....33..
33.3.33. ...33... ...333.. ..3333.. .33..33. .....33. 333333.. ...33...
333..33. ...33... .333.... .....33. 3333333. .....33. 33...33. ..33....
33...33. ...33... 33...... 33...33. .....33. 33...33. 33...33. ..33....
.33333.. .333333. 3333333. .33333.. .....33. .33333.. .33333.. ..33....
........ ........ ........ ........ ........ ........ ........ ........
)"},
    artwork{24, 1, R"(
.33333.. .33333.. ........ ........ ....33.. ........ .33..... .33333..
33...33. 33...33. ...33... ...33... ...33... ........ ..33.... 33...33.
33...33. 33...33. ...33... ...33... ..33.... .333333. ...33... .....33.
.33333.. .333333. ........ ........ .33..... ........ ....33.. ...333..
33...33. .....33. ...33... ...33... ..33.... .333333. ...33... ...33...
33...33. ....33.. ...33... ...33... ...33... ........ ..33.... ........
.33333.. .3333... ........ ..33.... ....33.. ........ .33..... ...33...
........ ........ ........ ........ ........ ........ ........ ........
)"},

    // $40-$5F: @, the capital letters and [ \ ] ^ _.
    artwork{0, 2, R"(
.33333.. ..333... 333333.. ..3333.. 33333... 3333333. 3333333. ..33333.
33...33. .33.33.. 33...33. .33..33. 33..33.. 33...... 33...... .33.....
33.3333. 33...33. 33...33. 33...... 33...33. 33...... 33...... 33......
33.3.33. 33...33. 333333.. 33...... 33...33. 333333.. 333333.. 33..333.
33.3333. 3333333. 33...33. 33...... 33...33. 33...... 33...... 33...33.
33...... 33...33. 33...33. .33..33. 33..33.. 33...... 33...... .33..33.
.33333.. 33...33. 333333.. ..3333.. 33333... 3333333. 33...... ..33333.
........ ........ ........ ........ ........ ........ ........ ........
)"},
    artwork{8, 2, R"(
33...33. .333333. ....333. 33...33. 33...... 33...33. 33...33. .33333..
33...33. ...33... .....33. 33..33.. 33...... 333.333. 333..33. 33...33.
33...33. ...33... .....33. 33.33... 33...... 3333333. 3333.33. 33...33.
3333333. ...33... .....33. 3333.... 33...... 33.3.33. 33.3333. 33...33.
33...33. ...33... 33...33. 33333... 33...... 33...33. 33..333. 33...33.
33...33. ...33... 33...33. 33..33.. 33...... 33...33. 33...33. 33...33.
33...33. .333333. .33333.. 33...33. 3333333. 33...33. 33...33. .33333..
........ ........ ........ ........ ........ ........ ........ ........
)"},
    artwork{16, 2, R"(
333333.. .33333.. 333333.. .33333.. .333333. 33...33. 33...33. 33...33.
33...33. 33...33. 33...33. 33...33. ...33... 33...33. 33...33. 33...33.
33...33. 33...33. 33...33. 33...... ...33... 33...33. 33...33. 33...33.
333333.. 33...33. 333333.. .33333.. ...33... 33...33. 33...33. 33.3.33.
33...... 33.3333. 33.33... .....33. ...33... 33...33. .33.33.. 3333333.
33...... 33..33.. 33..33.. 33...33. ...33... 33...33. ..333... 333.333.
33...... .3333.3. 33...33. .33333.. ...33... .33333.. ...3.... 33...33.
........ ........ ........ ........ ........ ........ ........ ........
)"},
    artwork{24, 2, R"(
33...33. .33..33. 3333333. ..3333.. 33...... ..3333.. ...3.... ........
33...33. .33..33. .....33. ..33.... .33..... ....33.. ..333... ........
.33.33.. .33..33. ....33.. ..33.... ..33.... ....33.. .33.33.. ........
..333... ..3333.. ...33... ..33.... ...33... ....33.. 33...33. ........
.33.33.. ...33... ..33.... ..33.... ....33.. ....33.. ........ ........
33...33. ...33... .33..... ..33.... .....33. ....33.. ........ ........
33...33. ...33... 3333333. ..3333.. ......33 ..3333.. ........ ........
........ ........ ........ ........ ........ ........ ........ 33333333
)"},

    // $60-$69 and $80-$89: background pieces of 2 x 2 tiles: a question block, a crate,
    // a cloud, a door, a tree top.
    artwork{0, 3, R"(
.33333333333333. .11111111111111. ................ ................ ................
3222222222222221 1333333333333331 ................ .....111111..... ......11111.....
3212222222222121 1311111111111131 ................ ...1122222211... ....113222211...
3222223333122221 1313312222222131 ......1111...... ..122222222221.. ...13333222221..
3222233123312221 1311331222222131 .....133331..... ..122222222221.. ..1333332222221.
3222233123312221 1312133122222131 .....1333331111. .12222222222221. ..1313332221221.
3222222223312221 1312213312222131 ..11133333333331 .12222222222221. .112333221222221
3222222233122221 1312221331222131 .133333333333331 .12222222222221. .122222122222211
3222222331222221 1312222133122131 1333333333333331 .12222222221221. .122212222221221
3222222331222221 1312222213312131 1333333333333331 .12222222213321. .121222222122221
3222222211222221 1312222221331131 1333333333333331 .12222222221221. .122222212222221
3222222331222221 1312222222133131 .13333333333331. .12222222222221. ..1222122222211.
3222222331222221 1312222222213131 ..111111111111.. .12222222222221. ..1212222221221.
3212222211222121 1311111111111131 ................ .12222222222221. ...12222212221..
3222222222222221 1333333333333331 ................ .12222222222221. ....112122211...
.11111111111111. .11111111111111. ................ .11111111111111. ......11111.....
)"},

    // $100-$107 and $120-$127: sprites of 2 x 2 tiles, the hero standing, walking and
    // jumping, and a slime.
    artwork{0, 8, R"(
................ ................ ................ ................
.....1111111.... .....1111111.... .....1111111.... ................
....122222221... ....122222221... ....122222221... ................
...12222222221.. ...12222222221.. ...12222222221.. ................
...111111111111. ...111111111111. ...111111111111. ................
....133333331... ....133333331... .3..133333331.3. ................
....133331331... ....133331331... .1..133331331.1. ......1111......
....133333331... ....133333331... .1..133333331.1. ....11222211....
.....1333331.... .....1333331.... .11..1333331.11. ...1222222221...
....112222211... ....112222211... ..11122222111... ..122322222221..
...12222222221.. ...12222222221.. ...12222222221.. .12233222222221.
..1312222222131. ...122222222131. ...12222222221.. .12232122122221.
...11111311111.. ...11111311111.. ...11111311111.. 1222221221222221
....122212221... ....122212221... ..1222211122221. 1222222222222221
....1221..1221.. ...1221...1221.. .1221......1221. .11111111111111.
...11111..11111. ..11111...11111. .1111......1111. ................
)"},

    // $108-$10F and $128-$12F: a bat, a ghost, a skull, a fish.
    artwork{8, 8, R"(
................ .....111111..... ................ ................
................ ...1133333311... ....11111111.... ................
................ ..133333333331.. ...1333333331... .......111......
11....1..1....11 .13333333333331. ..133333333331.. ......12221.....
121...1111...121 .13311333113331. ..131133311331.. ..1..1222221....
1221..1331..1221 1331..3331..331. ..1...1331...1.. .121.122222221..
12221.1111.12221 1331..3331..331. ..1...1331...1.. .1221222222.221.
1222211221122221 1333113333113331 ..131133311331.. .12222222222.221
1222222222222221 1333333333333331 ..133333133331.. .12222222222221.
1221222222221221 1333331111333331 ...1333333331... .1222222222221..
121.12222221.121 1333331..1333331 ....13131331.... .1221222222221..
11...122221...11 1333333333333331 ....11313131.... .121.122222221..
1.....1221.....1 1333333333333331 ....13131311.... ..1..1222221....
.......11....... 1331331331331331 .....111111..... ......12221.....
................ 131.131.131.131. ................ .......111......
................ .1...1...1...1.. ................ ................
)"},

    // $140-$147 and $160-$167: a bird, a mushroom, a crab, a spider.
    artwork{0, 10, R"(
................ ................ ................ .......11.......
................ .....111111..... ................ .......1........
......1111...... ...1122332211... ..11.......11... .......1........
.....122221..... ..123322223321.. .1331.....1331.. .......1........
....12222221.... .12332222223321. 133311...113331. .......1........
....12232221.111 .12222233222221. 13..31...13..31. .....11111......
..1122222221122. 1223322332233221 .1.1311111131.1. ....1222221.....
.122222222222221 1223322222233221 ....13333331.... 1...12322221...1
1222222222222221 1222222222222221 ...1331331331... .1.122222221.1..
.12222222222221. .11111111111111. ..133333333331.. ..11222222221...
..111122222221.. ...1333333331... .1333333333333.. ..1.1222221.1...
.....1222221.... ...1313333131... .1.13333333331.. .1..1122211..1..
......111111.... ...1313333131... .1..11111111.1.. 1..1..111..1..1.
.......1..1..... ...1333333331... ..1..1....1..1.. ...1.......1....
......11.11..... ....11111111.... ................ ..1.........1...
................ ................ ................ ................
)"},

    // $148-$14B and $168-$16B: a treasure chest, a cat.
    artwork{8, 10, R"(
................ ................
................ ..1.........1...
..111111111111.. ..11.......11...
.12222222222221. .1331.....1331..
1222222222222221 .13331111133331.
1222222222222221 .13333333333331.
1222222112222221 1333133333313331
1111111331111111 1331133333113331
1222222112222221 1333333113333331
1222222222222221 1333311111133331
1222222222222221 .13333333333331.
1222222222222221 ..133333333331..
1222222222222221 ...1111111111...
1111111111111111 ................
................ ................
................ ................
)"},

    // $180-$18D: small sprites: a heart, a coin, a key, a gem, a star, a potion, an
    // arrow, a sword, a bomb, a flower, a shot, a shield, a bell, a mushroom.
    artwork{0, 12, R"(
.11..11. ..1111.. ........ ........ ...3.... ...11... ........
13311221 .133331. .333.... .111111. ...3.... ..1331.. ......1.
13332221 13311331 3...3... 1333331. ..333... ..1331.. .....13.
13322221 13313331 3...3333 12333221 3333333. .1.33.1. 11111113
.133221. 13313331 3...3.33 .122221. .33333.. 1222222. .....13.
..1221.. 13311331 .333..3. ..1221.. ..333... 1222222. ......1.
...11... .133331. ........ ...11... .33.33.. .122221. ........
........ ..1111.. ........ ........ .3...3.. ..1111.. ........
)"},
    artwork{7, 12, R"(
......11 .....11. ..3.3... ........ .111111. ...11... ..1111..
.....131 ....1... .33233.. ........ 13322331 ..1331.. .133331.
....131. ..111... ..323... ..1331.. 13322331 .133331. 13311331
...131.. .12211.. ..333... .133331. 12222221 .133331. 11111111
1.131... 1222221. ...2.... .133331. 12222221 .133331. ..1331..
.131.... 1222221. ..222... ..1331.. .122221. 13333331 ..1331..
1.1..... .12221.. ...2.... ........ ..1221.. 11111111 ..1111..
........ ..111... ........ ........ ...11... ...11... ........
)"},
};

static_assert(std::all_of(chr_art.begin(), chr_art.end(), well_formed));

void make_chr_page(std::span<std::uint8_t> page) {
    for (const artwork& art : chr_art) {
        draw(page, art);
    }
}

// ---------------------------------------------------------------------------------------
// The PRG data. Page 1 starts with the reset routine: it waits for the picture unit to
// settle, loads the palette, clears the screen, writes the greeting and turns the
// background on. Its data follow it.

constexpr std::uint16_t reset_address = 0x8000;
constexpr std::uint16_t nmi_address = 0x806C;
constexpr std::uint16_t irq_address = 0x806E;

constexpr std::array<std::uint8_t, 0x6F> reset_code = {
    0x78,              // 8000 reset:    SEI
    0xD8,              // 8001           CLD
    0xA2, 0xFF,        // 8002           LDX #$FF
    0x9A,              // 8004           TXS
    0xE8,              // 8005           INX              ; X = 0
    0x8E, 0x00, 0x20,  // 8006           STX $2000        ; no NMI yet
    0x8E, 0x01, 0x20,  // 8009           STX $2001        ; screen off
    0x2C, 0x02, 0x20,  // 800C vblank1:  BIT $2002
    0x10, 0xFB,        // 800F           BPL vblank1
    0x2C, 0x02, 0x20,  // 8011 vblank2:  BIT $2002
    0x10, 0xFB,        // 8014           BPL vblank2
    0xA9, 0x3F,        // 8016           LDA #$3F         ; palette at $3F00
    0x8D, 0x06, 0x20,  // 8018           STA $2006
    0x8E, 0x06, 0x20,  // 801B           STX $2006
    0xBD, 0x6F, 0x80,  // 801E palette:  LDA colours,X
    0x8D, 0x07, 0x20,  // 8021           STA $2007
    0xE8,              // 8024           INX
    0xE0, 0x20,        // 8025           CPX #$20
    0xD0, 0xF5,        // 8027           BNE palette
    0xA9, 0x20,        // 8029           LDA #$20         ; name table at $2000
    0x8D, 0x06, 0x20,  // 802B           STA $2006
    0xA9, 0x00,        // 802E           LDA #$00
    0x8D, 0x06, 0x20,  // 8030           STA $2006
    0xA0, 0x04,        // 8033           LDY #$04         ; 4 x 256 bytes of tile $00
    0xA2, 0x00,        // 8035           LDX #$00
    0x8D, 0x07, 0x20,  // 8037 clear:    STA $2007
    0xCA,              // 803A           DEX
    0xD0, 0xFA,        // 803B           BNE clear
    0x88,              // 803D           DEY
    0xD0, 0xF7,        // 803E           BNE clear
    0xA9, 0x21,        // 8040           LDA #$21         ; row 14, column 3
    0x8D, 0x06, 0x20,  // 8042           STA $2006
    0xA9, 0xC3,        // 8045           LDA #$C3
    0x8D, 0x06, 0x20,  // 8047           STA $2006
    0xA2, 0x00,        // 804A           LDX #$00
    0xBD, 0x8F, 0x80,  // 804C text:     LDA greeting,X   ; the font sits at its ASCII codes
    0xF0, 0x06,        // 804F           BEQ shown
    0x8D, 0x07, 0x20,  // 8051           STA $2007
    0xE8,              // 8054           INX
    0xD0, 0xF5,        // 8055           BNE text
    0xA9, 0x00,        // 8057 shown:    LDA #$00
    0x8D, 0x05, 0x20,  // 8059           STA $2005        ; no scrolling
    0x8D, 0x05, 0x20,  // 805C           STA $2005
    0xA9, 0x80,        // 805F           LDA #$80         ; NMI on, tiles from $0000
    0x8D, 0x00, 0x20,  // 8061           STA $2000
    0xA9, 0x0A,        // 8064           LDA #$0A         ; background on, left column too
    0x8D, 0x01, 0x20,  // 8066           STA $2001
    0x4C, 0x69, 0x80,  // 8069 idle:     JMP idle
    0xE6, 0x00,        // 806C nmi:      INC $00          ; frame counter
    0x40,              // 806E irq:      RTI
};

// 806F colours: every palette black, blue, green and cyan, as the pictures show them.
constexpr std::array<std::uint8_t, 4> palette = {0x0F, 0x12, 0x1A, 0x2C};
constexpr std::size_t palette_count = 8;

// 808F greeting, ended by a zero byte.
constexpr std::string_view greeting = "HELLO FROM THE SAMPLE ROM!";

constexpr std::size_t colours_offset = 0x6F;
constexpr std::size_t greeting_offset = 0x8F;
static_assert(reset_code.size() == colours_offset);
static_assert(colours_offset + palette.size() * palette_count == greeting_offset);
static_assert(prg_base + reset_code.size() - 1 == irq_address);

// A plain linear congruential generator for the filler, so that the image is the same on
// every build.
class filler {
  public:
    std::uint8_t next() {
        state_ = state_ * 1103515245U + 12345U;
        return static_cast<std::uint8_t>(state_ >> 16);
    }

  private:
    std::uint32_t state_ = 0x5A4D;
};

void fill(std::span<std::uint8_t> bytes, filler& random) {
    std::generate(bytes.begin(), bytes.end(), [&random] { return random.next(); });
}

void put_word(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFFU);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The start-up routine's data: the colours of every palette at `colours`, then the
// greeting, ended by a zero byte, at `text`.
void place_routine_data(std::span<std::uint8_t> prg, std::size_t colours, std::size_t text,
                        std::string_view words) {
    for (std::size_t i = 0; i < palette_count; ++i) {
        std::copy(palette.begin(), palette.end(),
                  prg.begin() + static_cast<std::ptrdiff_t>(colours + i * palette.size()));
    }
    std::copy(words.begin(), words.end(), prg.begin() + static_cast<std::ptrdiff_t>(text));
    prg[text + words.size()] = 0;
}

// The NMI, reset and IRQ vectors in the last six bytes of the PRG data.
void place_vectors(std::span<std::uint8_t> prg, std::uint16_t nmi, std::uint16_t irq) {
    const std::size_t vectors = prg.size() - vector_bytes;
    put_word(prg, vectors, nmi);
    put_word(prg, vectors + 2, reset_address);
    put_word(prg, vectors + 4, irq);
}

// The iNES header: its mark and the counts of 16 KiB PRG and 8 KiB CHR units.
void place_header(std::span<std::uint8_t> bytes, std::uint8_t prg_units, std::uint8_t chr_units) {
    bytes[0] = 'N';
    bytes[1] = 'E';
    bytes[2] = 'S';
    bytes[3] = 0x1A;
    bytes[4] = prg_units;
    bytes[5] = chr_units;
}

void place_program(std::span<std::uint8_t> prg) {
    std::copy(reset_code.begin(), reset_code.end(), prg.begin());
    place_routine_data(prg, colours_offset, greeting_offset, greeting);
}

// A 256-entry sine table (offset 128, amplitude 127), the kind of table a game keeps for
// movement; it shows as a regular pattern among the tiles.
void place_sine_table(std::span<std::uint8_t> bytes) {
    // Quarter wave, 65 samples; the rest follows by symmetry.
    constexpr std::array<std::uint8_t, 65> quarter = {
        0,   3,   6,   9,   12,  16,  19,  22,  25,  28,  31,  34,  37,  40,  43,  46,  49,
        51,  54,  57,  60,  63,  65,  68,  71,  73,  76,  78,  81,  83,  85,  88,  90,  92,
        94,  96,  98,  100, 102, 104, 106, 107, 109, 111, 112, 113, 115, 116, 117, 118, 120,
        121, 122, 122, 123, 124, 125, 125, 126, 126, 126, 127, 127, 127, 127,
    };
    constexpr int middle = 128;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::size_t phase = i % 128;
        const int magnitude = phase <= 64 ? quarter[phase] : quarter[128 - phase];
        const int value = i < 128 ? middle + magnitude : middle - magnitude;
        bytes[i] = static_cast<std::uint8_t>(std::min(value, 255));
    }
}

// The title logo: "SAMPLE" in the font's letters at four times their size, cyan over
// green with a blue shadow, across sheet rows 4 to 7 of page 2.
constexpr std::size_t logo_row = 4;
constexpr std::size_t logo_scale = 4;
constexpr std::string_view logo_text = "SAMPLE";

// Draws letter c of the font at logo size with its top-left corner at (left, top): the
// shadow pass in colour 1, the other in cyan over green.
void draw_letter(std::vector<std::string>& rows, std::span<const std::uint8_t> chr, char c,
                 std::size_t left, std::size_t top, bool shadow_pass) {
    const auto tile = static_cast<std::size_t>(static_cast<unsigned char>(c));
    for (std::size_t y = 0; y < 7 * logo_scale; ++y) {
        const std::uint8_t plane0 = chr[tile * tile_size + y / logo_scale];
        const char upper_half = y < 7 * logo_scale / 2 ? '3' : '2';
        const char colour = shadow_pass ? '1' : upper_half;
        for (std::size_t x = 0; x < 7 * logo_scale; ++x) {
            if ((plane0 & (0x80U >> (x / logo_scale))) != 0) {
                rows[top + y][left + x] = colour;
            }
        }
    }
}

std::vector<std::string> logo_rows(std::span<const std::uint8_t> chr) {
    constexpr std::size_t width = sheet_columns * tile_side;
    constexpr std::size_t height = 4 * tile_side;
    constexpr std::size_t shadow = 2;
    constexpr std::size_t letter_width = 7 * logo_scale + logo_scale;
    const std::size_t left = (width - logo_text.size() * letter_width) / 2;
    std::vector<std::string> rows(height, std::string(width, '.'));
    for (std::size_t pass = 0; pass < 2; ++pass) {
        const std::size_t offset = pass == 0 ? shadow : 0;
        for (std::size_t letter = 0; letter < logo_text.size(); ++letter) {
            draw_letter(rows, chr, logo_text[letter], left + letter * letter_width + offset,
                        offset + 1, pass == 0);
        }
    }
    return rows;
}

void make_prg(std::span<std::uint8_t> prg, std::span<const std::uint8_t> chr) {
    filler random;
    fill(prg, random);
    place_program(prg);
    // Page 2: the sine table at $A000, then the logo.
    const auto page2 = prg.subspan(page_size, page_size);
    place_sine_table(page2);
    draw(page2, 0, logo_row, logo_rows(chr));
    // Page 4: unused space as an erased memory chip leaves it, up to the vectors.
    const auto page4 = prg.subspan(3 * page_size, page_size);
    std::fill(page4.begin() + page_size / 2, page4.end(), std::uint8_t{0xFF});
    place_vectors(prg, nmi_address, irq_address);
}

std::vector<std::uint8_t> make_image() {
    std::vector<std::uint8_t> image(image_size, 0);
    const std::span<std::uint8_t> bytes(image);
    place_header(bytes, prg_count, chr_count);
    const auto prg = bytes.subspan(header_size, prg_size);
    const auto chr = bytes.subspan(header_size + prg_size, chr_size);
    make_chr_page(chr);
    make_prg(prg, chr);
    return image;
}

// ---------------------------------------------------------------------------------------
// The CHR-RAM sample: one 16 KiB PRG bank (seen at both $8000 and $C000) and no CHR bank,
// as many games and test programs are. Its tiles are the sample's own, taken from the CHR
// page drawn above, and stored in the program data the ways such games store them: some
// on the 16-byte grid of the pages, some off it, and the font one plane deep, expanded by
// the code as it copies.

constexpr std::size_t chr_ram_prg_size = prg_unit;

constexpr std::uint16_t chr_ram_nmi_address = 0x80EB;
constexpr std::uint16_t chr_ram_irq_address = 0x80ED;

// The copies into CHR RAM, in the order the routine makes them. A glyph of the 1-bit font
// is 8 bytes, written as plane 0 and again, through the mask, as plane 1: $FF gives the
// same byte (colour 3), $00 eight zeros (colour 1).
struct chr_copy {
    std::size_t stored;      // offset in the PRG data
    std::uint16_t ppu;       // address in the pattern tables
    std::size_t first_tile;  // the first tile taken from the sample's CHR page
    std::uint8_t count;      // tiles
    std::uint8_t step;       // bytes stored a tile: 16, or 8 for a 1-bit glyph
    std::uint8_t mask;       // what plane 1 of a glyph keeps of plane 0
};

constexpr std::uint8_t whole_tile = 16;
constexpr std::uint8_t glyph = 8;
constexpr std::size_t font_stored = 0x0800;
constexpr std::size_t font_first = 0x20;

constexpr std::array chr_copies = {
    // The ground tiles $00-$0B on the grid of page 1.
    chr_copy{0x0400, 0x0000, 0x00, 12, whole_tile, 0x00},
    // The font $20-$5F at its ASCII codes, one plane stored, written twice.
    chr_copy{font_stored, 0x0200, font_first, 64, glyph, 0xFF},
    // Sprites $100-$10F in page 2, 8 bytes off its grid.
    chr_copy{0x2108, 0x1000, 0x100, 16, whole_tile, 0x00},
    // Sprites $120-$12F in page 2, 3 bytes off its grid.
    chr_copy{0x2403, 0x1100, 0x120, 16, whole_tile, 0x00},
    // The digits of the same stored font once more, plane 1 left empty.
    chr_copy{font_stored + ('0' - font_first) * glyph, 0x1300, '0', 10, glyph, 0x00},
};

constexpr std::size_t copy_entry_size = 7;
constexpr std::size_t copies_offset = 0xEE;
constexpr std::size_t chr_ram_colours_offset =
    copies_offset + (chr_copies.size() + 1) * copy_entry_size;
constexpr std::size_t chr_ram_greeting_offset =
    chr_ram_colours_offset + palette.size() * palette_count;
constexpr std::string_view chr_ram_greeting = "HELLO FROM CHR RAM!";

// The start-up routine. Zero page: $00-$01 the source of the copy, $02 the tiles left,
// $03 the bytes stored a tile, $04 the mask of plane 1, $05 the frame counter.
constexpr std::array<std::uint8_t, copies_offset> chr_ram_code = {
    0x78,              // 8000 reset:    SEI
    0xD8,              // 8001           CLD
    0xA2, 0xFF,        // 8002           LDX #$FF
    0x9A,              // 8004           TXS
    0xE8,              // 8005           INX              ; X = 0
    0x8E, 0x00, 0x20,  // 8006           STX $2000        ; no NMI yet
    0x8E, 0x01, 0x20,  // 8009           STX $2001        ; rendering off
    0x2C, 0x02, 0x20,  // 800C vblank1:  BIT $2002
    0x10, 0xFB,        // 800F           BPL vblank1
    0x2C, 0x02, 0x20,  // 8011 vblank2:  BIT $2002
    0x10, 0xFB,        // 8014           BPL vblank2
    0xBD, 0xEF, 0x80,  // 8016 copy:     LDA copies+1,X   ; source high byte, 0 ends
    0xF0, 0x64,        // 8019           BEQ copied
    0x85, 0x01,        // 801B           STA $01
    0xBD, 0xEE, 0x80,  // 801D           LDA copies,X
    0x85, 0x00,        // 8020           STA $00
    0xBD, 0xF0, 0x80,  // 8022           LDA copies+2,X   ; PPU address, high byte first
    0x8D, 0x06, 0x20,  // 8025           STA $2006
    0xBD, 0xF1, 0x80,  // 8028           LDA copies+3,X
    0x8D, 0x06, 0x20,  // 802B           STA $2006
    0xBD, 0xF2, 0x80,  // 802E           LDA copies+4,X   ; tiles
    0x85, 0x02,        // 8031           STA $02
    0xBD, 0xF3, 0x80,  // 8033           LDA copies+5,X   ; bytes stored a tile
    0x85, 0x03,        // 8036           STA $03
    0xBD, 0xF4, 0x80,  // 8038           LDA copies+6,X   ; mask of plane 1
    0x85, 0x04,        // 803B           STA $04
    0xA0, 0x00,        // 803D tile:     LDY #$00
    0xB1, 0x00,        // 803F plane0:   LDA ($00),Y
    0x8D, 0x07, 0x20,  // 8041           STA $2007
    0xC8,              // 8044           INY
    0xC0, 0x08,        // 8045           CPY #$08
    0xD0, 0xF6,        // 8047           BNE plane0
    0xA5, 0x03,        // 8049           LDA $03
    0xC9, 0x10,        // 804B           CMP #$10
    0xD0, 0x0C,        // 804D           BNE glyph
    0xB1, 0x00,        // 804F plane1:   LDA ($00),Y      ; a whole tile: its own plane 1
    0x8D, 0x07, 0x20,  // 8051           STA $2007
    0xC8,              // 8054           INY
    0xC0, 0x10,        // 8055           CPY #$10
    0xD0, 0xF6,        // 8057           BNE plane1
    0xF0, 0x0E,        // 8059           BEQ next
    0xA0, 0x00,        // 805B glyph:    LDY #$00         ; a glyph: plane 0 again, masked
    0xB1, 0x00,        // 805D again:    LDA ($00),Y
    0x25, 0x04,        // 805F           AND $04
    0x8D, 0x07, 0x20,  // 8061           STA $2007
    0xC8,              // 8064           INY
    0xC0, 0x08,        // 8065           CPY #$08
    0xD0, 0xF4,        // 8067           BNE again
    0x18,              // 8069 next:     CLC
    0xA5, 0x00,        // 806A           LDA $00
    0x65, 0x03,        // 806C           ADC $03
    0x85, 0x00,        // 806E           STA $00
    0x90, 0x02,        // 8070           BCC counted
    0xE6, 0x01,        // 8072           INC $01
    0xC6, 0x02,        // 8074 counted:  DEC $02
    0xD0, 0xC5,        // 8076           BNE tile
    0x8A,              // 8078           TXA
    0x18,              // 8079           CLC
    0x69, 0x07,        // 807A           ADC #7           ; the next entry
    0xAA,              // 807C           TAX
    0xD0, 0x97,        // 807D           BNE copy
    0xA9, 0x3F,        // 807F copied:   LDA #$3F         ; palette at $3F00
    0x8D, 0x06, 0x20,  // 8081           STA $2006
    0xA2, 0x00,        // 8084           LDX #$00
    0x8E, 0x06, 0x20,  // 8086           STX $2006
    0xBD, 0x18, 0x81,  // 8089 palette:  LDA colours,X
    0x8D, 0x07, 0x20,  // 808C           STA $2007
    0xE8,              // 808F           INX
    0xE0, 0x20,        // 8090           CPX #$20
    0xD0, 0xF5,        // 8092           BNE palette
    0xA9, 0x20,        // 8094           LDA #$20         ; name table at $2000
    0x8D, 0x06, 0x20,  // 8096           STA $2006
    0xA9, 0x00,        // 8099           LDA #$00
    0x8D, 0x06, 0x20,  // 809B           STA $2006
    0xA0, 0x04,        // 809E           LDY #$04         ; 4 x 256 bytes of tile $00
    0xA2, 0x00,        // 80A0           LDX #$00
    0x8D, 0x07, 0x20,  // 80A2 clear:    STA $2007
    0xCA,              // 80A5           DEX
    0xD0, 0xFA,        // 80A6           BNE clear
    0x88,              // 80A8           DEY
    0xD0, 0xF7,        // 80A9           BNE clear
    0xA9, 0x21,        // 80AB           LDA #$21         ; row 14, column 3
    0x8D, 0x06, 0x20,  // 80AD           STA $2006
    0xA9, 0xC3,        // 80B0           LDA #$C3
    0x8D, 0x06, 0x20,  // 80B2           STA $2006
    0xA2, 0x00,        // 80B5           LDX #$00
    0xBD, 0x38, 0x81,  // 80B7 text:     LDA greeting,X   ; the font sits at its ASCII codes
    0xF0, 0x06,        // 80BA           BEQ shown
    0x8D, 0x07, 0x20,  // 80BC           STA $2007
    0xE8,              // 80BF           INX
    0xD0, 0xF5,        // 80C0           BNE text
    0xA9, 0x22,        // 80C2 shown:    LDA #$22         ; row 16, column 3
    0x8D, 0x06, 0x20,  // 80C4           STA $2006
    0xA9, 0x03,        // 80C7           LDA #$03
    0x8D, 0x06, 0x20,  // 80C9           STA $2006
    0xA2, 0x01,        // 80CC           LDX #$01
    0x8E, 0x07, 0x20,  // 80CE ground:   STX $2007        ; the ground tiles $01-$0B
    0xE8,              // 80D1           INX
    0xE0, 0x0C,        // 80D2           CPX #$0C
    0xD0, 0xF8,        // 80D4           BNE ground
    0xA9, 0x00,        // 80D6           LDA #$00
    0x8D, 0x05, 0x20,  // 80D8           STA $2005        ; no scrolling
    0x8D, 0x05, 0x20,  // 80DB           STA $2005
    0xA9, 0x80,        // 80DE           LDA #$80         ; NMI on, tiles from $0000
    0x8D, 0x00, 0x20,  // 80E0           STA $2000
    0xA9, 0x0A,        // 80E3           LDA #$0A         ; background on, left column too
    0x8D, 0x01, 0x20,  // 80E5           STA $2001
    0x4C, 0xE8, 0x80,  // 80E8 idle:     JMP idle
    0xE6, 0x05,        // 80EB nmi:      INC $05          ; frame counter
    0x40,              // 80ED irq:      RTI
};
// 80EE copies: 7 bytes an entry (source, PPU address high byte first, tiles, bytes
// stored a tile, mask), ended by a zero entry; 8118 colours; 8138 greeting.

static_assert(prg_base + chr_ram_code.size() - 1 == chr_ram_irq_address);
static_assert(chr_ram_colours_offset == 0x118 && chr_ram_greeting_offset == 0x138);

// Every stored copy lies after the code and its data, and before the vectors (the digits
// share the font's bytes on purpose).
constexpr bool fits(const chr_copy& copy) {
    const std::size_t data_end = chr_ram_greeting_offset + chr_ram_greeting.size() + 1;
    const std::size_t end = copy.stored + copy.count * std::size_t{copy.step};
    return copy.stored >= data_end && end <= chr_ram_prg_size - vector_bytes;
}
static_assert(std::all_of(chr_copies.begin(), chr_copies.end(), fits));

void place_chr_copies(std::span<std::uint8_t> prg, std::span<const std::uint8_t> chr) {
    const auto table = prg.subspan(copies_offset);
    std::size_t entry = 0;
    for (const chr_copy& copy : chr_copies) {
        const auto source = static_cast<std::uint16_t>(prg_base + copy.stored);
        put_word(table, entry, source);
        table[entry + 2] = static_cast<std::uint8_t>(copy.ppu >> 8);
        table[entry + 3] = static_cast<std::uint8_t>(copy.ppu & 0xFFU);
        table[entry + 4] = copy.count;
        table[entry + 5] = copy.step;
        table[entry + 6] = copy.mask;
        entry += copy_entry_size;
        // A glyph stores plane 0 only; a whole tile is stored as it is.
        for (std::size_t tile = 0; tile < copy.count; ++tile) {
            const auto from = chr.subspan((copy.first_tile + tile) * tile_size, copy.step);
            std::copy(from.begin(), from.end(),
                      prg.begin() + static_cast<std::ptrdiff_t>(copy.stored + tile * copy.step));
        }
    }
    std::fill_n(table.begin() + static_cast<std::ptrdiff_t>(entry), copy_entry_size,
                std::uint8_t{0});
}

std::vector<std::uint8_t> make_chr_ram_image() {
    std::vector<std::uint8_t> image(header_size + chr_ram_prg_size, 0);
    const std::span<std::uint8_t> bytes(image);
    place_header(bytes, 1, 0);  // no CHR bank: the tiles live in CHR RAM
    std::vector<std::uint8_t> chr(chr_size, 0);
    make_chr_page(chr);
    const auto prg = bytes.subspan(header_size, chr_ram_prg_size);
    filler random;
    fill(prg, random);
    std::copy(chr_ram_code.begin(), chr_ram_code.end(), prg.begin());
    place_chr_copies(prg, chr);
    place_routine_data(prg, chr_ram_colours_offset, chr_ram_greeting_offset, chr_ram_greeting);
    place_vectors(prg, chr_ram_nmi_address, chr_ram_irq_address);
    return image;
}

int write_image(const char* path, std::span<const std::uint8_t> image) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return 1;
    }
    const std::size_t written = std::fwrite(image.data(), 1, image.size(), file);
    const int closed = std::fclose(file);
    return written == image.size() && closed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "Usage: make_sample_rom OUTPUT.NES [CHR_RAM_OUTPUT.NES]\n");
        return 1;
    }
    const std::span<char*> paths(argv + 1, static_cast<std::size_t>(argc - 1));
    const std::array images = {make_image(), make_chr_ram_image()};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (write_image(paths[i], images[i]) != 0) {
            std::fprintf(stderr, "make_sample_rom: cannot write %s\n", paths[i]);
            return 1;
        }
    }
    return 0;
}
