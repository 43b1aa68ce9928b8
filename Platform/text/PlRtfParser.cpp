/*
 * Turns RTF bytes into a Document: one flat text, with runs, paragraphs, styles, cells, lists and
 * attachments that refer to each other by index. Both parse functions check the opening and hand a
 * token source to Parser::run, which sends each token to a handler. The handlers share a current
 * group state, saved at an opening brace and restored at the closing one, whose destination
 * decides where text goes. Text bytes wait in a buffer and must be decoded before formatting,
 * group or paragraph changes, since they belong to the state they were read in. Font, colour, list
 * and row definitions are gathered as they come and looked up later, lists and cells when a
 * paragraph ends.
 */
#include "PlRtfParser.h"

#include "PlRtfCodePage.h"
#include "PlRtfTokenizer.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <string_view>
#include <unordered_map>

namespace PlRtf {

// Linear search that gives the first font with this number, or null when the table has none. The
// pointer leads into `fonts`, so it holds only while the document lives and that container is not
// changed.
const Font* Document::font(int number) const
{
    for (const Font& f : fonts) {
        if (f.number == number)
            return &f;
    }
    return nullptr;
}

// Formats are kept once each, found again by their hash.
static size_t qHash(const CharFormat& f, size_t seed = 0)
{
    // QHash needs equal formats to give equal hashes, so a field may be mixed in here only if the
    // comparison of formats looks at it too. A field left out would merely cost more collisions.
    return qHashMulti(seed, f.font, f.sizeHalfPoints, f.sizeMilliPoints, f.foreground, f.background, f.link,
                      f.attachment, f.shadowX, f.shadowY, f.shadowBlur, f.shadowColor, f.shadowOpacity,
                      f.bold, f.italic, f.shadow, int(f.underline), int(f.strike), int(f.script));
}

// Lets addParagraph find a style that is already stored. The cell index is part of the style, so
// paragraphs in different cells do not share one even when they look alike.
static size_t qHash(const ParagraphStyle& s, size_t seed = 0)
{
    const ParagraphFormat& f = s.format;
    seed = qHashMulti(seed, int(f.alignment), f.leftIndent, f.rightIndent, f.firstIndent, f.spaceBefore,
                      f.spaceAfter, f.lineSpacing, f.lineMultiple, f.lineLeading, s.cell);
    // Each tab is folded into the seed left by the one before, so the order of the tabs counts as
    // well as their positions.
    for (const TabStop& tab : f.tabs)
        seed = qHashMulti(seed, tab.position, int(tab.kind));
    return qHashRange(s.lists.cbegin(), s.lists.cend(), seed);
}

namespace {

// Groups nest at most this deep; anything deeper is skipped whole, so that hostile nesting costs
// neither stack nor memory.
constexpr int maxGroupDepth = 200;
// List levels run from 0 to 8. \ilvl and \pnlvl are clamped to that range, stored lists are cut to
// nine levels, and the arrays in m_listCurrent have this length, so the levels can index them
// without a further check.
constexpr int maxListLevels = 9;

// What the text of the current group is used for. An inner group starts with its parent's
// destination, and a destination word replaces it until that group closes. emitText acts on it
// when text comes, finishDestination when the group ends.
enum class Dest : quint8
{
    Text, // document text
    Skip, // ignored with everything inside
    Drop, // text dropped, but destinations inside still count (shapes, objects)
    FontTable,
    ColorTable,
    ExpandedColorTable, // Cocoa's colours with their colour space and opacity
    FieldInstruction,
    Picture,
    PictureContainer, // \shppict / \nonshppict: a picture inside is read
    ShapePropertyName,
    ShapePropertyValue,
    ListTable,
    List,
    ListLevel,
    LevelText,
    LevelMarker,
    ListOverrideTable,
    ListOverride,
    ListText, // \listtext / \pntext: the label of a list paragraph
    Pn,       // old-style paragraph numbering
    PnTextBefore,
    PnTextAfter,
    NeXTGraphic, // an attachment reference in RTFD
};

// clang-format off
enum class Kw : quint16 {
    // document
    rtf, ansi, mac, pc, pca, ansicpg, deff, uc, u,
    // destinations
    fonttbl, colortbl, stylesheet, info, listtable, listoverridetable, list, listlevel, leveltext,
    levelnumbers, levelmarker, listname, listoverride, listtext, pntext, pn, pntxta, pntxtb, field, fldinst,
    fldrslt, pict, shppict, nonshppict, shp, shpinst, sp, sn, sv, shptxt, shprslt, object, objdata, result,
    NeXTGraphic, header, headerl, headerr, headerf, footer, footerl, footerr, footerf, footnote, annotation,
    xe, tc, tcn, txe, rxe, mmathPr, nonesttables, revtbl, filetbl, pgdsctbl, tmplate, docvar,
    // fonts and colours
    f, fcharset, cpg, red, green, blue,
    // lists
    listid, levelnfc, levelnfcn, levelstartat, ls, ilvl, pnlvlblt, pnlvlbody, pnlvl, pndec, pnucltr, pnlcltr,
    pnucrm, pnlcrm, pnstart,
    // pictures
    pngblip, jpegblip, emfblip, wmetafile, macpict, dibitmap, wbitmap, pmmetafile,
    // paragraphs
    pard, ql, qc, qr, qj, qd, li, ri, fi, sb, sa, sl, slmult, tx, tqr, tqc, tqdec, intbl, itap, par, line,
    tab, sect, page,
    // tables
    cell, row, nestcell, trowd, cellx, trleft, clcbpat, clbrdrt, clbrdrl, clbrdrb, clbrdrr, brdrt, brdrl,
    brdrb, brdrr, brdrs, brdrth, brdrdb, brdrdot, brdrdash, brdrw, brdrcf, brdrnone, brdrnil, clmgf, clmrg,
    clvmgf, clvmrg,
    // characters
    plain, b, i, ul, ulnone, uldb, ulth, uld, uldash, uldashd, uldashdd, ulwave, ulw, ulthd, ulthdash,
    ulthdashd, ulthdashdd, ulldash, ulthldash, ulhwave, ululdbwave, ulstyle, strike, striked, strikestyle, sub,
    super, nosupersub, up, dn, fs, fsmilli, cf, cb, chcbpat, highlight, shad, shadx, shady, shadr, shado, shadc,
    v,
    // Cocoa's paragraph, table and colour extensions
    slleading, clwWidth, clftsWidth, trpaddl, trpaddfl, trgaph, trspdl, trspdfl, expandedcolortbl, c,
    // special characters
    emdash, endash, emspace, enspace, qmspace, bullet, lquote, rquote, ldblquote, rdblquote, zwj, zwnj,
    ltrmark, rtlmark, zwbo, zwnbo,
};

// Maps the letters of a control word, without backslash or parameter, to its Kw. The lookup minds
// case, as in "NeXTGraphic". Several spellings may share one value: the row border words and "box"
// all map to Kw::brdrt, because all that matters about them is that the border words after them do
// not belong to a cell.
const std::unordered_map<std::string_view, Kw>& keywords()
{
    // Built once, at the first call. The keys are views of string literals, which live as long as
    // the program, so the map may hold them without copying.
    static const std::unordered_map<std::string_view, Kw> map = {
        {"rtf", Kw::rtf}, {"ansi", Kw::ansi}, {"mac", Kw::mac}, {"pc", Kw::pc}, {"pca", Kw::pca},
        {"ansicpg", Kw::ansicpg}, {"deff", Kw::deff}, {"uc", Kw::uc}, {"u", Kw::u},
        {"fonttbl", Kw::fonttbl}, {"colortbl", Kw::colortbl}, {"stylesheet", Kw::stylesheet},
        {"info", Kw::info}, {"listtable", Kw::listtable}, {"listoverridetable", Kw::listoverridetable},
        {"list", Kw::list}, {"listlevel", Kw::listlevel}, {"leveltext", Kw::leveltext},
        {"levelnumbers", Kw::levelnumbers}, {"levelmarker", Kw::levelmarker}, {"listname", Kw::listname},
        {"listoverride", Kw::listoverride}, {"listtext", Kw::listtext}, {"pntext", Kw::pntext}, {"pn", Kw::pn},
        {"pntxta", Kw::pntxta}, {"pntxtb", Kw::pntxtb}, {"field", Kw::field}, {"fldinst", Kw::fldinst},
        {"fldrslt", Kw::fldrslt}, {"pict", Kw::pict}, {"shppict", Kw::shppict}, {"nonshppict", Kw::nonshppict},
        {"shp", Kw::shp}, {"shpinst", Kw::shpinst}, {"sp", Kw::sp}, {"sn", Kw::sn}, {"sv", Kw::sv},
        {"shptxt", Kw::shptxt}, {"shprslt", Kw::shprslt}, {"object", Kw::object}, {"objdata", Kw::objdata},
        {"result", Kw::result}, {"NeXTGraphic", Kw::NeXTGraphic}, {"header", Kw::header},
        {"headerl", Kw::headerl}, {"headerr", Kw::headerr}, {"headerf", Kw::headerf}, {"footer", Kw::footer},
        {"footerl", Kw::footerl}, {"footerr", Kw::footerr}, {"footerf", Kw::footerf},
        {"footnote", Kw::footnote}, {"annotation", Kw::annotation}, {"xe", Kw::xe}, {"tc", Kw::tc},
        {"tcn", Kw::tcn}, {"txe", Kw::txe}, {"rxe", Kw::rxe}, {"mmathPr", Kw::mmathPr},
        {"nonesttables", Kw::nonesttables}, {"revtbl", Kw::revtbl}, {"filetbl", Kw::filetbl},
        {"pgdsctbl", Kw::pgdsctbl}, {"template", Kw::tmplate}, {"docvar", Kw::docvar},
        {"f", Kw::f}, {"fcharset", Kw::fcharset}, {"cpg", Kw::cpg}, {"red", Kw::red}, {"green", Kw::green},
        {"blue", Kw::blue}, {"listid", Kw::listid}, {"levelnfc", Kw::levelnfc}, {"levelnfcn", Kw::levelnfcn},
        {"levelstartat", Kw::levelstartat}, {"ls", Kw::ls}, {"ilvl", Kw::ilvl}, {"pnlvlblt", Kw::pnlvlblt},
        {"pnlvlbody", Kw::pnlvlbody}, {"pnlvl", Kw::pnlvl}, {"pndec", Kw::pndec}, {"pnucltr", Kw::pnucltr},
        {"pnlcltr", Kw::pnlcltr}, {"pnucrm", Kw::pnucrm}, {"pnlcrm", Kw::pnlcrm}, {"pnstart", Kw::pnstart},
        {"pngblip", Kw::pngblip}, {"jpegblip", Kw::jpegblip}, {"emfblip", Kw::emfblip},
        {"wmetafile", Kw::wmetafile}, {"macpict", Kw::macpict}, {"dibitmap", Kw::dibitmap},
        {"wbitmap", Kw::wbitmap}, {"pmmetafile", Kw::pmmetafile}, {"pard", Kw::pard}, {"ql", Kw::ql},
        {"qc", Kw::qc}, {"qr", Kw::qr}, {"qj", Kw::qj}, {"qd", Kw::qd}, {"li", Kw::li}, {"ri", Kw::ri},
        {"fi", Kw::fi}, {"sb", Kw::sb}, {"sa", Kw::sa}, {"sl", Kw::sl}, {"slmult", Kw::slmult},
        {"tx", Kw::tx}, {"tqr", Kw::tqr}, {"tqc", Kw::tqc}, {"tqdec", Kw::tqdec}, {"intbl", Kw::intbl},
        {"itap", Kw::itap}, {"par", Kw::par}, {"line", Kw::line}, {"tab", Kw::tab}, {"sect", Kw::sect},
        {"page", Kw::page}, {"cell", Kw::cell}, {"row", Kw::row}, {"nestcell", Kw::nestcell},
        {"trowd", Kw::trowd}, {"cellx", Kw::cellx}, {"trleft", Kw::trleft}, {"clcbpat", Kw::clcbpat},
        {"clbrdrt", Kw::clbrdrt}, {"clbrdrl", Kw::clbrdrl}, {"clbrdrb", Kw::clbrdrb}, {"clbrdrr", Kw::clbrdrr},
        {"brdrt", Kw::brdrt}, {"brdrl", Kw::brdrl}, {"brdrb", Kw::brdrb}, {"brdrr", Kw::brdrr},
        {"trbrdrt", Kw::brdrt}, {"trbrdrl", Kw::brdrt}, {"trbrdrb", Kw::brdrt}, {"trbrdrr", Kw::brdrt},
        {"trbrdrh", Kw::brdrt}, {"trbrdrv", Kw::brdrt}, {"box", Kw::brdrt},
        {"brdrs", Kw::brdrs}, {"brdrth", Kw::brdrth}, {"brdrdb", Kw::brdrdb}, {"brdrdot", Kw::brdrdot},
        {"brdrdash", Kw::brdrdash}, {"brdrw", Kw::brdrw}, {"brdrcf", Kw::brdrcf}, {"brdrnone", Kw::brdrnone},
        {"brdrnil", Kw::brdrnil}, {"clmgf", Kw::clmgf}, {"clmrg", Kw::clmrg}, {"clvmgf", Kw::clvmgf},
        {"clvmrg", Kw::clvmrg}, {"plain", Kw::plain}, {"b", Kw::b}, {"i", Kw::i}, {"ul", Kw::ul},
        {"ulnone", Kw::ulnone}, {"uldb", Kw::uldb}, {"ulth", Kw::ulth}, {"uld", Kw::uld},
        {"uldash", Kw::uldash}, {"uldashd", Kw::uldashd}, {"uldashdd", Kw::uldashdd}, {"ulwave", Kw::ulwave},
        {"ulw", Kw::ulw}, {"ulthd", Kw::ulthd}, {"ulthdash", Kw::ulthdash}, {"ulthdashd", Kw::ulthdashd},
        {"ulthdashdd", Kw::ulthdashdd}, {"ulldash", Kw::ulldash}, {"ulthldash", Kw::ulthldash},
        {"ulhwave", Kw::ulhwave}, {"ululdbwave", Kw::ululdbwave}, {"ulstyle", Kw::ulstyle},
        {"strike", Kw::strike}, {"striked", Kw::striked}, {"strikestyle", Kw::strikestyle},
        {"fsmilli", Kw::fsmilli}, {"slleading", Kw::slleading}, {"clwWidth", Kw::clwWidth},
        {"clftsWidth", Kw::clftsWidth}, {"trpaddl", Kw::trpaddl}, {"trpaddfl", Kw::trpaddfl},
        {"trgaph", Kw::trgaph}, {"trspdl", Kw::trspdl}, {"trspdfl", Kw::trspdfl},
        {"expandedcolortbl", Kw::expandedcolortbl}, {"c", Kw::c}, {"sub", Kw::sub}, {"super", Kw::super}, {"nosupersub", Kw::nosupersub},
        {"up", Kw::up}, {"dn", Kw::dn}, {"fs", Kw::fs}, {"cf", Kw::cf}, {"cb", Kw::cb},
        {"chcbpat", Kw::chcbpat}, {"highlight", Kw::highlight}, {"shad", Kw::shad}, {"shadx", Kw::shadx},
        {"shady", Kw::shady}, {"shadr", Kw::shadr}, {"shado", Kw::shado}, {"shadc", Kw::shadc}, {"v", Kw::v},
        {"emdash", Kw::emdash}, {"endash", Kw::endash}, {"emspace", Kw::emspace}, {"enspace", Kw::enspace},
        {"qmspace", Kw::qmspace}, {"bullet", Kw::bullet}, {"lquote", Kw::lquote}, {"rquote", Kw::rquote},
        {"ldblquote", Kw::ldblquote}, {"rdblquote", Kw::rdblquote}, {"zwj", Kw::zwj}, {"zwnj", Kw::zwnj},
        {"ltrmark", Kw::ltrmark}, {"rtlmark", Kw::rtlmark}, {"zwbo", Kw::zwbo}, {"zwnbo", Kw::zwnbo},
    };
    return map;
}
// clang-format on

struct GroupState
{
    // Everything in this struct is copied at "{" and put back at "}", so formatting set inside a
    // group ends with it. In "{\b x} y" the y is not bold because the copy from before the brace
    // comes back.
    CharFormat chr;
    ParagraphFormat para;
    // The list number that paragraphs use to name an entry of m_overrides. 0 means no list.
    int ls = 0;
    // The list level counted from 0, so it can index ListDef::levels after a size check.
    int ilvl = 0;
    int uc = 1;
    bool inTable = false;
    // Set by \v. Body text is dropped while it holds, but paragraph ends are still written, see
    // endParagraph.
    bool hidden = false;
    // Marks the group that chose the destination, as opposed to inner groups that just inherited
    // it. Without this, each inner brace would finish the destination again, for example store a
    // half-read list.
    bool ownsDest = false;
    // Marks the group that pushed onto m_fields, so that the entry is popped once, when that same
    // group closes.
    bool ownsField = false;
    bool ignorableNext = false;   // "\*" was seen: an unknown destination word skips the group
    bool swallowNextChar = false; // the placeholder character after an RTFD attachment reference
    Dest dest = Dest::Text;
};

// One level of a list as it is read. Its place in ListDef::levels is its level number; the file
// gives no other.
struct ListLevelDef
{
    // The number format code: 1 to 4 are roman and letter styles, 23 and 255 take the marker from
    // the level text, other values count in decimal.
    int nfc = 0;
    int start = 1;
    // Kept raw, with the leading length character and the number placeholders. markerForLevel
    // takes it apart.
    QString levelText;
    QString marker; // Cocoa's own marker, which wins when present
};

// A list definition, stored in m_listDefs under its id when its group closes. A later list with
// the same id replaces the earlier one.
struct ListDef
{
    int id = 0;
    std::vector<ListLevelDef> levels;
};

// The step between paragraph and list: a paragraph's \ls number finds this entry, and `listId`
// then finds the ListDef.
struct ListOverrideDef
{
    int listId = 0;
    int ls = 0;
    // A negative value means that the level's own start stands.
    int start = -1; // a start that replaces the first level's
};

// Old-style numbering, which stands with the paragraph instead of in a table. `before` holds the
// bullet's character when `bullet` is set, otherwise the text in front of the number.
struct PnState
{
    // Tells a \pn that was read from the default state, which \pard restores.
    bool active = false;
    bool bullet = false;
    int level = 0;
    int nfc = 0;
    int start = 1;
    QString before, after;
};

// One cell of a row definition. Properties gather in m_cellDef until \cellx gives the right
// boundary and closes it, so they come before the \cellx they belong to.
struct CellDef
{
    // The right boundary, not a width. The left one is the boundary of the cell before, or
    // m_rowLeft for the first cell.
    int right = 0;
    int preferredWidth = 0; // \clwWidth
    int widthUnit = 0;      // \clftsWidth: 1 automatic, 3 twips
    // An index into the colour table, -1 for none.
    int background = -1;
    // `right_` is the border on the right; plain `right` is already the boundary above.
    Border top, left, bottom, right_;
    bool mergeFirst = false, merge = false, vmergeFirst = false, vmerge = false;
};

// A field that is still open. The instruction text comes first and gives `link` when its group
// closes; the result group then reads `link`. It stays -1 for fields that are not hyperlinks.
struct Field
{
    QString instruction;
    int link = -1;
};

// What the words inside \pict announce. Data is kept just for Png and Jpeg, and then only if its
// first bytes agree.
enum class PictureKind
{
    Unknown,
    Png,
    Jpeg,
    Other
};

// Cocoa's \ulstyle / \strikestyle values: a thickness (1 single, 2 thick, 9 double) and a pattern.
LineStyle cocoaLineStyle(int value)
{
    // The pattern bits are tested first and win over the thickness. 258 is 0x102: the 0x100 part
    // gives Dotted and the thickness 2 is not looked at. 9 has no pattern and gives Double.
    switch (value & 0xF00) {
    case 0x100:
        return LineStyle::Dotted;
    case 0x200:
        return LineStyle::Dash;
    case 0x300:
        return LineStyle::DashDot;
    case 0x400:
        return LineStyle::DashDotDot;
    default:
        break;
    }
    switch (value & 0xFF) {
    case 0:
        return LineStyle::None;
    case 2:
        return LineStyle::Thick;
    case 9:
        return LineStyle::Double;
    // Any other thickness counts as a plain single line.
    default:
        return LineStyle::Single;
    }
}

// Used for both \levelnfc and the old \pn words, which controlWord translates to the same codes 0
// to 4. Code 0 and codes without a case of their own become decimal.
QString markerForNumberFormat(int nfc)
{
    switch (nfc) {
    case 1:
        return QStringLiteral("{upper-roman}");
    case 2:
        return QStringLiteral("{lower-roman}");
    case 3:
        return QStringLiteral("{upper-alpha}");
    case 4:
        return QStringLiteral("{lower-alpha}");
    default:
        return QStringLiteral("{decimal}");
    }
}

QString markerForBullet(QChar c)
{
    // Bullets are written in many ways, so look-alikes are gathered into a few names. The 0xF0xx
    // values are symbol-font characters at private-use positions. emitUnicode maps those for body
    // text alone, so in a level's text they arrive here unchanged and need cases of their own.
    switch (c.unicode()) {
    case u'o':
    case 0x25E6:
    case 0x25CB:
    case 0xF06F:
        return QStringLiteral("{circle}");
    case 0x25AA:
    case 0x25A0:
    case 0xF0A7:
    case 0xF0A8:
    case 0x00A7:
        return QStringLiteral("{square}");
    case u'-':
    case 0x2013:
    case 0x2212:
    case 0x2043:
        return QStringLiteral("{hyphen}");
    case 0x25C6:
    case 0x2666:
    case 0xF075:
        return QStringLiteral("{diamond}");
    case 0x2713:
    case 0x2714:
    case 0xF0FC:
        return QStringLiteral("{check}");
    case 0x25A1:
    case 0x25FB:
    case 0xF071:
        return QStringLiteral("{box}");
    // The solid round bullet falls here too, together with everything that is not recognised.
    default:
        return QStringLiteral("{disc}");
    }
}

// The marker of one list level from Word's \levelnfc and \leveltext: a length character, then the
// text with the characters 0 to 8 standing for the numbers of levels 1 to 9.
QString markerForLevel(const ListLevelDef& def, int level)
{
    if (!def.marker.isEmpty())
        return def.marker;
    // For level 0 with the text 2, 0, ".", ";" the steps below drop ";" and the length 2.
    // Placeholder 0 is then found at position 0, the prefix is empty, the suffix is "." and the
    // result is "{decimal}.".
    QString text = def.levelText;
    if (text.endsWith(u';'))
        text.chop(1);
    // The test for a control character keeps a text that starts with a visible character whole. It
    // must come before the search for placeholders, as a length of 1 would otherwise be taken for
    // the number of level 1.
    if (!text.isEmpty() && text.at(0).unicode() < 0x20)
        text.remove(0, 1); // the length
    // These two formats have no number. The first visible character of the text picks the bullet,
    // and a text without one gives a disc.
    if (def.nfc == 23 || def.nfc == 255) {
        for (QChar c : text) {
            if (c.unicode() >= 0x20 && !c.isSpace())
                return markerForBullet(c);
        }
        return QStringLiteral("{disc}");
    }
    // A level's own number is the character with the value of the level. Without it the text
    // cannot be split into what stands before and after the number, so the plain format is used.
    const qsizetype own = text.indexOf(QChar(char16_t(level)));
    if (own < 0)
        return markerForNumberFormat(def.nfc);
    // A marker describes one level, so numbers of other levels cannot stay in it. For level 1 the
    // text 0, ".", 1, "." has the prefix 0, ".", which holds a placeholder and is dropped whole;
    // the result is "{decimal}.", not "1.2.".
    auto isPlaceholder = [](QChar c) { return c.unicode() < 9; };
    QString prefix = text.left(own);
    if (std::any_of(prefix.begin(), prefix.end(), isPlaceholder))
        prefix.clear();
    QString suffix = text.mid(own + 1);
    // The suffix ends at the next level's number. When there is none, `next` is the end and
    // nothing is cut.
    const auto next = std::find_if(suffix.begin(), suffix.end(), isPlaceholder);
    suffix.truncate(next - suffix.begin());
    return prefix + markerForNumberFormat(def.nfc) + suffix;
}

// A level with "no number" and no visible text: its paragraphs are not list items.
bool showsNoMarker(const ListLevelDef& def)
{
    // A marker from Cocoa shows something whatever the level text says.
    if (def.nfc != 255 || !def.marker.isEmpty())
        return false;
    // The length character and the placeholders lie below 0x20 and do not count as visible, nor do
    // the closing ";" and spaces.
    return std::none_of(def.levelText.begin(), def.levelText.end(),
                        [](QChar c) { return c.unicode() >= 0x20 && c != u';' && !c.isSpace(); });
}

// The target of a HYPERLINK field: HYPERLINK "url" [\l "anchor"] [other switches].
int parseHyperlink(const QString& instruction, std::vector<QString>& links)
{
    // Gives the index of the new entry in `links`, or -1 when the field is not a hyperlink or has
    // no address. The instruction is first cut into arguments, then switches are told apart from
    // the address.
    const QString text = instruction.trimmed();
    if (!text.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return -1;
    QStringList args;
    // The length of the word HYPERLINK, which was just compared.
    qsizetype i = 9;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        QString arg;
        if (c == u'"') {
            ++i;
            while (i < text.size() && text.at(i) != u'"') {
                // Inside quotes a backslash stands for the character after it, so a doubled one
                // gives one and an escaped quote does not end the argument.
                if (text.at(i) == u'\\' && i + 1 < text.size())
                    ++i;
                arg.append(text.at(i));
                ++i;
            }
            // Steps over the closing quote. When that is missing, `i` goes one past the end, which
            // the loop condition takes as finished.
            ++i;
        } else {
            // Outside quotes backslashes are kept, since they are what makes "\l" recognisable as
            // a switch below.
            while (i < text.size() && !text.at(i).isSpace()) {
                arg.append(text.at(i));
                ++i;
            }
        }
        args.append(arg);
    }
    QString url;
    QString anchor;
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString& a = args.at(k);
        // A switch is a backslash and one character. \l, \o and \t take the argument after them,
        // other switches are passed over alone.
        if (a.startsWith(u'\\') && a.size() == 2) {
            const QChar sw = a.at(1).toLower();
            if (sw == u'l' && k + 1 < args.size())
                anchor = args.at(++k);
            else if ((sw == u'o' || sw == u't') && k + 1 < args.size())
                ++k; // a tool tip or target frame, not part of the address
            continue;
        }
        // The first argument that is not a switch is the address; later ones are ignored.
        if (url.isEmpty())
            url = a;
    }
    // "a.htm" with \l "top" becomes "a.htm#top". An anchor alone gives "#top", a place in the
    // document itself.
    if (!anchor.isEmpty())
        url += u'#' + anchor;
    if (url.isEmpty())
        return -1;
    // Equal addresses are not joined: each field gets an index of its own, so two neighbouring
    // links to one target stay apart.
    links.push_back(url);
    return int(links.size()) - 1;
}

// Reads one document and is then used up, because run() moves m_doc out. Offsets count UTF-16
// units of m_doc.text. Links between the tables are indices, which stay right while the containers
// grow, as pointers would not.
class Parser
{
public:
    // `expectedSize`: the input's size in bytes when known. The text is given that room at once:
    // grown step by step, a long text would be held twice at each step that moves it.
    Parser(const AttachmentResolver& resolve, qsizetype expectedSize) : m_resolve(resolve)
    {
        // An expected size of 0 reserves nothing, and the text then grows as it comes.
        m_doc.text.reserve(expectedSize);
    }
    // A template because the bytes come from PlRtfTokenizer itself or from PieceTokens; next() is
    // all it needs of either.
    template <typename Tokens> Document run(Tokens& tokens);

private:
    void controlWord(const PlRtfTokenizer::Token& t);
    void controlSymbol(char c);
    bool destinationWord(Kw kw, bool hasParam, int param);
    void setDest(Dest d);
    void groupStart();
    void groupEnd();
    void finishDestination(const GroupState& closed);

    void textBytes(QByteArrayView bytes);
    void hexByte(unsigned char b);
    void flushBytes();
    void emitText(QStringView s);
    // The view points at the parameter, which is gone after the call, so emitText must copy what
    // it keeps. Waiting bytes must have been flushed before, or the character would land in front
    // of them.
    void emitChar(char16_t c) { emitText(QStringView(&c, 1)); }
    void emitUnicode(int value);
    void ensureRun();
    int charFormatIndex(const CharFormat& format);
    void addParagraph(ParagraphStyle style);
    int codePage() const;

    void endParagraph(bool cellEnd);
    QList<int> listsForParagraph();
    int cellForParagraph();
    void endCell();
    void endRow();
    void closeTable();
    void finish();

    void pictureHex(QByteArrayView bytes);
    void finishPicture();
    bool pictureAllowedHere() const;

    Border* borderTarget();

    // A reference, so the caller's resolver must outlive the parser. It may be empty;
    // finishDestination tests for that.
    const AttachmentResolver& m_resolve;
    Document m_doc;
    // The state of the innermost open group; m_stack holds those around it. The document's own
    // opening brace is read without groupStart, so an empty stack means that just the document
    // group is open.
    GroupState m_state;
    std::vector<GroupState> m_stack;
    int m_skipDepth = 0; // > 0 while inside a skipped group: only braces are counted
    int m_skip = 0;      // characters still to skip after \uN
    bool m_done = false;

    PlRtfCodePage m_codePages;
    // Used for fonts without a code page of their own. The header words \ansi, \mac, \pc, \pca and
    // \ansicpg change it.
    int m_docCodePage = 1252;
    QByteArray m_bytes; // text bytes not yet decoded
    QString m_decoded;
    // The font number that m_cachedCodePage belongs to, with INT_MIN set to forget it. Whatever
    // adds a font entry must reset it, or a number looked up before its entry existed would keep
    // its old answer.
    mutable int m_cachedFont = INT_MIN;
    mutable int m_cachedCodePage = 0;
    QHash<int, int> m_fontIndex; // font number -> index into m_doc.fonts
    // These two maps go from a value to its index in m_doc, so that equal formats are stored once
    // and can be compared by index.
    QHash<CharFormat, int> m_charFormatIndex;
    QHash<ParagraphStyle, int> m_paragraphStyleIndex;

    // Font and colour tables
    int m_fontEntry = -1;
    // The parts of the colour entry being read. m_colorSeen tells an entry without any part, which
    // means the automatic colour, from one that is black.
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSeen = false;

    // Paragraphs
    int m_paraStart = 0;
    // The label an RTF writer puts into the text for readers that do not know lists. It is used
    // only when the paragraph's list cannot be found.
    QString m_label;
    CharFormat m_labelFormat;
    // The numbering in force, which stays for the following paragraphs until \pard. m_pnBuilding
    // is filled while the \pn group is open and copied here when it closes.
    PnState m_pn;
    PnState m_pnBuilding;
    // The numbering of the last list made from \pn, with its index below. A paragraph right after
    // with the same numbering joins that list instead of starting one.
    PnState m_lastPn;
    int m_lastPnList = -1;
    bool m_previousWasPn = false;

    // Lists
    std::map<int, ListDef> m_listDefs;
    std::map<int, ListOverrideDef> m_overrides;
    ListDef m_list;
    ListOverrideDef m_override;
    // For each \ls number, the list now open at each level as an index into m_doc.lists, -1 for
    // none.
    std::map<int, std::array<int, maxListLevels>> m_listCurrent;

    // Tables
    std::vector<CellDef> m_rowDef;
    CellDef m_cellDef;
    int m_rowLeft = 0;
    int m_borderSide = -1; // 0 top, 1 left, 2 bottom, 3 right, -1 none
    // -1 when the row gave none; m_rowGap is then tried. The units next to these measures are
    // accepted when they are 3 or 0.
    int m_rowPadding = -1;
    int m_rowPaddingUnit = 0;
    int m_rowGap = -1;
    int m_rowSpacing = 0;
    int m_rowSpacingUnit = 0;
    QList<int> m_components; // of one expanded colour
    // The entry that the next ";" closes. It counts in step with the colours of \colortbl, which
    // must have been read before.
    int m_expandedIndex = 0;
    // \tqr, \tqc and \tqdec come before the \tx they describe, so the kind waits here for one tab
    // stop.
    TabKind m_pendingTabKind = TabKind::Left;
    // The open table as an index into m_doc.tables, or -1. It stays open from row to row and
    // closes at the first paragraph outside a table.
    int m_table = -1;
    int m_row = 0;
    // Chooses the definition in m_rowDef, while m_column is the place in the table's grid.
    int m_cellInRow = 0;
    int m_column = 0;
    // The cell being filled, as an index into m_doc.cells. It is -1 until the first paragraph of
    // the cell ends, because cells are made on demand.
    int m_cell = -1;

    // Fields, pictures, shapes
    std::vector<Field> m_fields;
    PictureKind m_pictureKind = PictureKind::Unknown;
    QByteArray m_picture;
    // The first hex digit of a byte whose second has not come, or -1. Kept between calls, as a
    // byte's two digits may come in different tokens.
    int m_nibble = -1;
    // Counts pictures that were really taken. The copies made at the start of a container or shape
    // show, by comparison, whether a picture came from inside it.
    int m_pictureCount = 0;
    int m_pictureCountAtContainer = 0;
    bool m_lastShppictHadPicture = false;
    int m_pictureCountAtShape = 0;
    QString m_shapePropertyName;
    QString m_nextGraphicName;
    // Numbers the names of embedded pictures: image1, image2 and so on.
    int m_imageNumber = 0;
};

// The code page for the bytes now waiting: the current font's, or the default font's if none was
// chosen, or the document's when the font gives none. The answer depends on font and destination,
// so bytes must be decoded before either changes.
int Parser::codePage() const
{
    int number = m_state.chr.font < 0 ? m_doc.defaultFont : m_state.chr.font;
    if (m_state.dest == Dest::FontTable) {
        // Font names are in the font's code page, except that Symbol's name is not in Symbol.
        const int own = m_fontEntry >= 0 ? m_doc.fonts[m_fontEntry].codePage : 0;
        return own && own != PlRtfCodePage::symbol ? own : m_docCodePage;
    }
    if (number != m_cachedFont) {
        m_cachedFont = number;
        const auto it = m_fontIndex.constFind(number);
        // 0 stands for an unknown font and for one without a code page. Storing the 0 instead of
        // the document's code page keeps the cache right when \ansicpg comes later.
        m_cachedCodePage = it == m_fontIndex.constEnd() ? 0 : m_doc.fonts[*it].codePage;
    }
    return m_cachedCodePage ? m_cachedCodePage : m_docCodePage;
}

// Collects plain text without decoding it, since a character may be spread over several tokens.
// Picture data goes straight to pictureHex.
void Parser::textBytes(QByteArrayView bytes)
{
    if (m_skip > 0) {
        const qsizetype n = qMin<qsizetype>(m_skip, bytes.size());
        m_skip -= int(n);
        bytes = bytes.sliced(n);
    }
    if (bytes.isEmpty())
        return;
    if (m_state.dest == Dest::Picture) {
        pictureHex(bytes);
        return;
    }
    // Text directly in these groups means nothing to the reader. Dropping it here saves decoding
    // what emitText would ignore.
    if (m_state.dest == Dest::Skip || m_state.dest == Dest::Drop ||
        m_state.dest == Dest::ShapePropertyValue || m_state.dest == Dest::ListTable ||
        m_state.dest == Dest::List || m_state.dest == Dest::ListLevel ||
        m_state.dest == Dest::ListOverrideTable || m_state.dest == Dest::ListOverride ||
        m_state.dest == Dest::Pn || m_state.dest == Dest::PictureContainer)
        return;
    // Control characters other than TAB are not text (stray CRs are dropped by the tokenizer).
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
            m_bytes.append(c);
    }
}

void Parser::hexByte(unsigned char b)
{
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    if (m_state.dest == Dest::Picture) {
        m_picture.append(char(b)); // unusual, but some writers escape picture bytes
        return;
    }
    // The level text of a list keeps its number placeholders (bytes 0 to 8).
    if (b < 0x20 && b != '\t' && m_state.dest != Dest::LevelText)
        return;
    // Added to the same buffer as plain text: in a double-byte code page the two halves of a
    // character may come as \'hh and as a letter.
    m_bytes.append(char(b));
}

// Decodes what has gathered and passes it on by destination. It must run before a change of font,
// formatting, group or paragraph, or the text would get the new state. With nothing waiting it
// does nothing, so calling it once too often costs little.
void Parser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    m_decoded.clear();
    m_codePages.appendDecoded(m_decoded, codePage(), m_bytes);
    m_bytes.clear();
    emitText(m_decoded);
}

// Finds the format's index or stores it as a new one. The map and m_doc.charFormats grow together,
// so an index found in the map is valid.
int Parser::charFormatIndex(const CharFormat& format)
{
    if (const auto it = m_charFormatIndex.constFind(format); it != m_charFormatIndex.constEnd())
        return it.value();
    const int index = int(m_doc.charFormats.size());
    m_charFormatIndex.insert(format, index);
    m_doc.charFormats.push_back(format);
    return index;
}

// Called just before text is appended. It makes the last run carry the current format, opening a
// new run at the end of the text if needed. Runs have no length: each lasts until the next one
// starts.
void Parser::ensureRun()
{
    const int pos = int(m_doc.text.size());
    if (!m_doc.runs.empty()) {
        Run& last = m_doc.runs.back();
        if (m_doc.charFormats[last.format] == m_state.chr)
            return;
        // The last run may still have no text, as after endParagraph has put a label into an empty
        // paragraph. It then takes the new format in place, so that two runs do not start at one
        // offset.
        if (last.start == pos) {
            last.format = charFormatIndex(m_state.chr);
            // The changed run may now equal the one before it. Removing it lets that one go on.
            if (m_doc.runs.size() > 1 && m_doc.runs[m_doc.runs.size() - 2].format == last.format)
                m_doc.runs.pop_back();
            return;
        }
    }
    m_doc.runs.push_back(Run{pos, charFormatIndex(m_state.chr)});
}

// Records where a paragraph ends, taken from the present size of the text. The paragraph's text,
// with its line end if it has one, must therefore be in place before the call.
void Parser::addParagraph(ParagraphStyle style)
{
    int index = int(m_doc.paragraphStyles.size());
    if (const auto it = m_paragraphStyleIndex.constFind(style); it != m_paragraphStyleIndex.constEnd()) {
        index = it.value();
    } else {
        // The map takes its copy first, since the next line moves the style away.
        m_paragraphStyleIndex.insert(style, index);
        m_doc.paragraphStyles.push_back(std::move(style));
    }
    m_doc.paragraphs.push_back(Paragraph{int(m_doc.text.size()), index});
}

// The one place where decoded text is sorted by destination. Body text goes to the document with a
// run, table and list text to the entry being read. Destinations without a case drop it.
void Parser::emitText(QStringView s)
{
    switch (m_state.dest) {
    case Dest::Text:
        if (m_state.hidden)
            return;
        // The first character after an attachment reference is a placeholder for readers that do
        // not know it. It is dropped once, and the rest of the same piece is kept.
        if (m_state.swallowNextChar) {
            m_state.swallowNextChar = false;
            s = s.mid(1);
            if (s.isEmpty())
                return;
        }
        ensureRun();
        m_doc.text.append(s);
        return;
    case Dest::ListText:
        // The label takes the format of its first piece; later changes inside it are not kept.
        if (m_label.isEmpty())
            m_labelFormat = m_state.chr;
        m_label.append(s);
        return;
    case Dest::FontTable:
        if (m_fontEntry >= 0) {
            Font& font = m_doc.fonts[m_fontEntry];
            for (QChar c : s) {
                // ";" ends the name. It may arrive in several pieces, so characters are added one
                // by one until then.
                if (c == u';') {
                    font.name = font.name.trimmed();
                    m_fontEntry = -1; // the entry is complete; text until the next \f is not a name
                    return;
                }
                font.name.append(c);
            }
        }
        return;
    case Dest::ExpandedColorTable:
        // The numbers came before as \c words. Only ";" matters in the text, as it ends an entry.
        for (QChar c : s) {
            if (c != u';')
                continue;
            // Only the opacity is taken from here; the colour itself is in \colortbl.
            if (m_components.size() == 4 && m_expandedIndex < int(m_doc.colors.size())) {
                // The fourth component is the opacity out of 100000: 50000 gives 127.5, rounded to
                // an alpha of 128. An invalid colour means automatic and is left so.
                QColor& color = m_doc.colors[m_expandedIndex];
                if (color.isValid())
                    color.setAlpha(qBound(0, qRound(m_components[3] * 255.0 / 100000.0), 255));
            }
            // Counts entries without components too, such as the automatic colour. Otherwise the
            // opacities after it would go to the wrong colours.
            ++m_expandedIndex;
            m_components.clear();
        }
        return;
    case Dest::ColorTable:
        for (QChar c : s) {
            if (c != u';')
                continue;
            // In "\colortbl;\red255;" the first ";" has no parts before it and gives an invalid
            // QColor at index 0, and red gets index 1. \cf1 then finds it without any shift.
            m_doc.colors.push_back(m_colorSeen ? QColor(m_red, m_green, m_blue) : QColor());
            m_red = m_green = m_blue = 0;
            m_colorSeen = false;
        }
        return;
    case Dest::FieldInstruction:
        if (!m_fields.empty())
            m_fields.back().instruction.append(s);
        return;
    case Dest::LevelText:
        // A level's text belongs to the level opened last, as levels are not nested.
        if (!m_list.levels.empty())
            m_list.levels.back().levelText.append(s);
        return;
    case Dest::LevelMarker:
        if (!m_list.levels.empty())
            m_list.levels.back().marker.append(s);
        return;
    case Dest::PnTextBefore:
        m_pnBuilding.before.append(s);
        return;
    case Dest::PnTextAfter:
        m_pnBuilding.after.append(s);
        return;
    case Dest::ShapePropertyName:
        m_shapePropertyName.append(s);
        return;
    case Dest::NeXTGraphic:
        m_nextGraphicName.append(s);
        return;
    default:
        return;
    }
}

void Parser::emitUnicode(int value)
{
    // The parameter is a signed 16-bit number, so the upper half of the range is written negative:
    // -3913 + 65536 is 61623, or 0xF0B7.
    if (value < 0)
        value += 65536;
    if (value < 0 || value > 0xFFFF)
        return;
    char16_t c = char16_t(value);
    // Symbol-font characters written at Word's private-use positions.
    if (c >= 0xF020 && c <= 0xF0FF && codePage() == PlRtfCodePage::symbol && m_state.dest == Dest::Text) {
        // 0xF0B7 is looked up as byte 0xB7 of the Symbol code page. A result of 0 leaves the
        // character as it was.
        const char16_t mapped =
            PlRtfCodePage::singleByte(PlRtfCodePage::symbol, static_cast<unsigned char>(c - 0xF000));
        if (mapped)
            c = mapped;
    }
    // Below 0x20 only a tab is text, except in a level's text, where such characters are the
    // length and the placeholders.
    if (c < 0x20 && c != u'\t' && m_state.dest != Dest::LevelText)
        return;
    if (c == 0xFFFC)
        return; // only pictures and attachment references make attachment characters
    emitChar(c);
}

// Makes the current group the owner of a destination, so that groupEnd finishes it once.
void Parser::setDest(Dest d)
{
    m_state.dest = d;
    m_state.ownsDest = true;
    // From here run() counts braces alone. The 1 stands for the group now open, so its own closing
    // brace brings the count to 0 and ends the skipping.
    if (d == Dest::Skip)
        m_skipDepth = 1;
}

// Whether a \pict here would be shown. A picture in other destinations is skipped with its data,
// so it is neither decoded nor counted.
bool Parser::pictureAllowedHere() const
{
    switch (m_state.dest) {
    case Dest::Text:
    case Dest::PictureContainer:
        return !m_state.hidden;
    case Dest::ShapePropertyValue:
        // Among a shape's properties "pib" is the one that holds its picture. Its \sn group comes
        // before the \sv, so the name is known by now.
        return m_shapePropertyName.trimmed() == QLatin1String("pib");
    default:
        return false;
    }
}

// Destination words: true when `kw` was one.
bool Parser::destinationWord(Kw kw, bool hasParam, int param)
{
    // False also comes back for a known destination word in a place where it has no meaning, such
    // as \list outside the list table. controlWord then ignores the word, or skips the group if
    // "\*" stood before it.
    switch (kw) {
    case Kw::fonttbl:
        setDest(Dest::FontTable);
        // Names count from the first \f on, so text in front of it has no entry to go to.
        m_fontEntry = -1;
        return true;
    case Kw::colortbl:
        setDest(Dest::ColorTable);
        m_colorSeen = false;
        m_red = m_green = m_blue = 0;
        return true;
    case Kw::expandedcolortbl:
        setDest(Dest::ExpandedColorTable);
        // Starts the count again at the first colour, so that the entries line up with \colortbl.
        m_components.clear();
        m_expandedIndex = 0;
        return true;
    case Kw::stylesheet:
    case Kw::info:
    case Kw::header:
    case Kw::headerl:
    case Kw::headerr:
    case Kw::headerf:
    case Kw::footer:
    case Kw::footerl:
    case Kw::footerr:
    case Kw::footerf:
    case Kw::footnote:
    case Kw::annotation:
    case Kw::xe:
    case Kw::tc:
    case Kw::tcn:
    case Kw::txe:
    case Kw::rxe:
    case Kw::mmathPr:
    case Kw::nonesttables:
    case Kw::revtbl:
    case Kw::filetbl:
    case Kw::pgdsctbl:
    case Kw::tmplate:
    case Kw::docvar:
    case Kw::objdata:
    case Kw::listname:
    case Kw::levelnumbers:
        setDest(Dest::Skip);
        return true;
    case Kw::listtable:
        setDest(Dest::ListTable);
        return true;
    case Kw::list:
        if (m_state.dest != Dest::ListTable)
            return false;
        setDest(Dest::List);
        m_list = ListDef();
        return true;
    case Kw::listlevel:
        if (m_state.dest != Dest::List)
            return false;
        setDest(Dest::ListLevel);
        // The level exists from here on, and the words and texts that follow write to the last
        // element.
        m_list.levels.emplace_back();
        return true;
    case Kw::leveltext:
        if (m_state.dest != Dest::ListLevel)
            return false;
        setDest(Dest::LevelText);
        return true;
    case Kw::levelmarker:
        if (m_state.dest != Dest::ListLevel)
            return false;
        setDest(Dest::LevelMarker);
        return true;
    case Kw::listoverridetable:
        setDest(Dest::ListOverrideTable);
        return true;
    case Kw::listoverride:
        if (m_state.dest != Dest::ListOverrideTable)
            return false;
        setDest(Dest::ListOverride);
        m_override = ListOverrideDef();
        return true;
    case Kw::listtext:
    case Kw::pntext:
        // A label is meaningful in body text. Elsewhere, as inside a shape that is dropped, it
        // must not replace the label of the paragraph around it.
        if (m_state.dest != Dest::Text) {
            setDest(Dest::Skip);
            return true;
        }
        setDest(Dest::ListText);
        m_label.clear();
        return true;
    case Kw::pn:
        if (m_state.dest != Dest::Text) {
            setDest(Dest::Skip);
            return true;
        }
        setDest(Dest::Pn);
        // Starts from defaults so that nothing is left from an earlier \pn. m_pn stays in force
        // until this group closes.
        m_pnBuilding = PnState();
        m_pnBuilding.active = true;
        return true;
    case Kw::pntxtb:
        setDest(m_state.dest == Dest::Pn ? Dest::PnTextBefore : Dest::Skip);
        return true;
    case Kw::pntxta:
        setDest(m_state.dest == Dest::Pn ? Dest::PnTextAfter : Dest::Skip);
        return true;
    case Kw::field:
        // A field does not change the destination: the text of its result is ordinary body text.
        // The entry is pushed here and popped by the group marked below.
        m_fields.emplace_back();
        m_state.ownsField = true;
        return true;
    case Kw::fldinst:
        if (m_fields.empty() || m_state.dest != Dest::Text) {
            setDest(Dest::Skip);
            return true;
        }
        setDest(Dest::FieldInstruction);
        return true;
    case Kw::fldrslt:
        // The link is set in this group's formatting, so it ends with the result group. The
        // instruction's group must have closed before, since that is when `link` is filled.
        if (!m_fields.empty() && m_fields.back().link >= 0)
            m_state.chr.link = m_fields.back().link;
        return true;
    case Kw::pict:
        if (!pictureAllowedHere()) {
            setDest(Dest::Skip);
            return true;
        }
        setDest(Dest::Picture);
        // Clears what an earlier picture may have left, including a single hex digit that would
        // shift all the bytes after it.
        m_pictureKind = PictureKind::Unknown;
        m_picture.clear();
        m_nibble = -1;
        return true;
    case Kw::shppict:
        if (m_state.dest != Dest::Text) {
            setDest(Dest::Skip);
            return true;
        }
        setDest(Dest::PictureContainer);
        m_pictureCountAtContainer = m_pictureCount;
        return true;
    case Kw::nonshppict:
        // The fallback of the \shppict just before it: read only when that gave no picture.
        if (m_state.dest != Dest::Text || m_lastShppictHadPicture) {
            setDest(Dest::Skip);
            return true;
        }
        setDest(Dest::PictureContainer);
        m_pictureCountAtContainer = m_pictureCount;
        return true;
    case Kw::shp:
        if (m_state.dest != Dest::Text) {
            setDest(Dest::Skip);
            return true;
        }
        // The shape's own words and texts are dropped, while inner groups may still turn to body
        // text or give a picture. The count lets \shprslt see whether one was found.
        setDest(Dest::Drop);
        m_pictureCountAtShape = m_pictureCount;
        return true;
    case Kw::shpinst:
        setDest(m_state.dest == Dest::Drop ? Dest::Drop : Dest::Skip);
        return true;
    case Kw::sp:
        if (m_state.dest != Dest::Drop)
            return false;
        // \sp groups one name and one value. Clearing the name keeps the "pib" of an earlier
        // property from admitting a picture in this one.
        m_shapePropertyName.clear();
        return true;
    case Kw::sn:
        setDest(m_state.dest == Dest::Drop ? Dest::ShapePropertyName : Dest::Skip);
        return true;
    case Kw::sv:
        setDest(m_state.dest == Dest::Drop ? Dest::ShapePropertyValue : Dest::Skip);
        return true;
    case Kw::shptxt:
        if (m_state.dest == Dest::Drop) {
            // A shape's text joins the body text at the point where the shape stands.
            setDest(Dest::Text);
            return true;
        }
        return false;
    case Kw::shprslt:
        // The shape's own rendering for readers that do not know shapes.
        if (m_state.dest == Dest::Drop && m_pictureCount == m_pictureCountAtShape)
            setDest(Dest::Text);
        else
            setDest(Dest::Skip);
        return true;
    case Kw::object:
        if (m_state.dest != Dest::Text)
            return false;
        // Of an embedded object just the \result group, the picture or text that stands for it, is
        // shown. \objdata is skipped.
        setDest(Dest::Drop);
        return true;
    case Kw::result:
        if (m_state.dest != Dest::Drop)
            return false;
        setDest(Dest::Text);
        return true;
    case Kw::NeXTGraphic:
        if (m_state.dest != Dest::Text) {
            setDest(Dest::Skip);
            return true;
        }
        setDest(Dest::NeXTGraphic);
        m_nextGraphicName.clear();
        return true;
    default:
        Q_UNUSED(hasParam);
        Q_UNUSED(param);
        return false;
    }
}

// Hostile RTF may give any int as a parameter. Measures, counts and switches are brought into a
// range that no document needs to leave before anything is computed from them, so that two of
// them added or subtracted (an indent and the first-line indent, a cell's boundaries) never
// overflow. Identifiers (fonts, colours, lists, code pages) and characters keep their value:
// they are only compared or looked up, and \u checks its own range.
constexpr int kMaxMeasure = 1 << 24; // twips: over 290 metres

int saneParameter(Kw kw, int value)
{
    // A word whose number is an identifier must be listed here. The clamp would otherwise change
    // large numbers, and two list ids above 16777216 would both become 16777216 and name the same
    // list.
    switch (kw) {
    case Kw::u:
    case Kw::ansicpg:
    case Kw::cpg:
    case Kw::deff:
    case Kw::f:
    case Kw::listid:
    case Kw::ls:
    case Kw::cf:
    case Kw::cb:
    case Kw::chcbpat:
    case Kw::highlight:
    case Kw::clcbpat:
    case Kw::brdrcf:
    case Kw::shadc:
        return value;
    default:
        return qBound(-kMaxMeasure, value, kMaxMeasure);
    }
}

// A cell's width: Cocoa's preferred width when given in twips, none when automatic, else the
// distance between its boundaries.
int cellWidth(const CellDef& def, int left)
{
    // 0 means that the width is not fixed.
    if (def.widthUnit == 1)
        return 0;
    if (def.widthUnit == 3 && def.preferredWidth > 0)
        return def.preferredWidth;
    // With boundaries at 1440 and 4320 the cell is 2880 wide. Boundaries in the wrong order give 0
    // instead of a negative width.
    return qMax(0, def.right - left);
}

// The border that the next style, width or colour word changes, in the cell definition being read.
// Null while the border words belong to a paragraph or row, so callers test it.
Border* Parser::borderTarget()
{
    switch (m_borderSide) {
    case 0:
        return &m_cellDef.top;
    case 1:
        return &m_cellDef.left;
    case 2:
        return &m_cellDef.bottom;
    case 3:
        return &m_cellDef.right_;
    default:
        return nullptr;
    }
}

// Looks up the word and lets destinationWord have it first; what remains changes the state, a
// definition being read, or the text. The caller has flushed the waiting bytes, so they keep the
// state from before this word.
void Parser::controlWord(const PlRtfTokenizer::Token& t)
{
    const auto& map = keywords();
    const auto it = map.find(std::string_view(t.word.data(), size_t(t.word.size())));
    // "\*" concerns the one word after it, so the mark is taken and cleared here whatever that
    // word turns out to be.
    const bool ignorable = m_state.ignorableNext;
    m_state.ignorableNext = false;
    if (it == map.end()) {
        if (ignorable)
            setDest(Dest::Skip); // an unknown destination that asks to be skipped
        return;
    }
    const Kw kw = it->second;
    const int p = saneParameter(kw, t.param);
    const bool has = t.hasParam;
    // For switches: \b and \b1 turn on, \b0 turns off.
    const bool on = !has || p != 0;
    if (destinationWord(kw, has, p))
        return;
    if (ignorable && kw != Kw::u) {
        // "\*" before a word that is not a destination we read: skip the group.
        setDest(Dest::Skip);
        return;
    }

    CharFormat& chr = m_state.chr;
    ParagraphFormat& para = m_state.para;
    // Read after destinationWord has had its turn. Many words mean different things by
    // destination, \f and \ls among them.
    const Dest dest = m_state.dest;
    switch (kw) {
    case Kw::ansi:
        m_docCodePage = 1252;
        break;
    case Kw::mac:
        m_docCodePage = 10000;
        break;
    case Kw::pc:
        m_docCodePage = 437;
        break;
    case Kw::pca:
        m_docCodePage = 850;
        break;
    case Kw::ansicpg:
        if (p > 0)
            m_docCodePage = p;
        break;
    case Kw::deff:
        m_doc.defaultFont = p;
        m_cachedFont = INT_MIN;
        break;
    case Kw::uc:
        m_state.uc = qBound(0, p, 16);
        break;
    case Kw::u:
        emitUnicode(p);
        // Set after the character is written. The next tokens use the count up, and a brace of
        // either kind cancels what is left.
        m_skip = m_state.uc;
        break;

    case Kw::f:
        if (dest == Dest::FontTable) {
            auto existing = m_fontIndex.constFind(p);
            // A number defined twice keeps its one entry and gets a new name, so m_fontIndex leads
            // to a single font for each number.
            if (existing != m_fontIndex.constEnd()) {
                m_fontEntry = *existing;
                m_doc.fonts[m_fontEntry].name.clear();
            } else {
                m_fontEntry = int(m_doc.fonts.size());
                m_doc.fonts.push_back(Font{p, QString(), 0});
                m_fontIndex.insert(p, m_fontEntry);
            }
            // The number may have been looked up before this entry existed and cached as unknown.
            m_cachedFont = INT_MIN;
        } else {
            chr.font = p;
        }
        break;
    case Kw::fcharset:
        if (dest == Dest::FontTable && m_fontEntry >= 0) {
            Font& font = m_doc.fonts[m_fontEntry];
            // \cpg names the code page exactly and the charset only implies one. An earlier \cpg
            // therefore stands, and a later one replaces what was set here.
            if (font.codePage == 0)
                font.codePage = PlRtfCodePage::forCharset(p);
        }
        break;
    case Kw::cpg:
        if (dest == Dest::FontTable && m_fontEntry >= 0 && p > 0)
            m_doc.fonts[m_fontEntry].codePage = p;
        break;
    case Kw::red:
        m_red = qBound(0, p, 255);
        m_colorSeen = true;
        break;
    case Kw::green:
        m_green = qBound(0, p, 255);
        m_colorSeen = true;
        break;
    case Kw::blue:
        m_blue = qBound(0, p, 255);
        m_colorSeen = true;
        break;

    case Kw::listid:
        // The same word gives a list its id and, in an override, names the list it refers to.
        if (dest == Dest::List)
            m_list.id = p;
        else if (dest == Dest::ListOverride)
            m_override.listId = p;
        break;
    case Kw::levelnfc:
    case Kw::levelnfcn:
        if (dest == Dest::ListLevel && !m_list.levels.empty())
            m_list.levels.back().nfc = p;
        break;
    case Kw::levelstartat:
        // In an override the start is kept apart, and listsForParagraph applies it to the first
        // level.
        if (dest == Dest::ListLevel && !m_list.levels.empty())
            m_list.levels.back().start = p;
        else if (dest == Dest::ListOverride)
            m_override.start = p;
        break;
    case Kw::ls:
        if (dest == Dest::ListOverride)
            m_override.ls = p;
        else
            m_state.ls = p;
        break;
    case Kw::ilvl:
        m_state.ilvl = qBound(0, p, maxListLevels - 1);
        break;
    case Kw::pnlvlblt:
        m_pnBuilding.bullet = true;
        break;
    case Kw::pnlvlbody:
        m_pnBuilding.bullet = false;
        break;
    case Kw::pnlvl:
        // \pnlvl counts from 1, the levels here from 0.
        m_pnBuilding.level = qBound(0, p - 1, maxListLevels - 1);
        break;
    case Kw::pndec:
        m_pnBuilding.nfc = 0;
        break;
    case Kw::pnucrm:
        m_pnBuilding.nfc = 1;
        break;
    case Kw::pnlcrm:
        m_pnBuilding.nfc = 2;
        break;
    case Kw::pnucltr:
        m_pnBuilding.nfc = 3;
        break;
    case Kw::pnlcltr:
        m_pnBuilding.nfc = 4;
        break;
    case Kw::pnstart:
        m_pnBuilding.start = p;
        break;

    case Kw::pngblip:
        m_pictureKind = PictureKind::Png;
        break;
    case Kw::jpegblip:
        m_pictureKind = PictureKind::Jpeg;
        break;
    case Kw::emfblip:
    case Kw::wmetafile:
    case Kw::macpict:
    case Kw::dibitmap:
    case Kw::wbitmap:
    case Kw::pmmetafile:
        m_pictureKind = PictureKind::Other;
        break;

    case Kw::pard:
        // Back to the defaults for paragraph, list and table membership. Character formatting
        // stays, as \plain is the word that resets that.
        para = ParagraphFormat();
        m_state.ls = 0;
        m_state.ilvl = 0;
        m_state.inTable = false;
        if (dest == Dest::Text)
            m_pn = PnState(); // not a \pard inside a list label group, which Word writes
        break;
    case Kw::ql:
        para.alignment = Alignment::Left;
        break;
    case Kw::qc:
        para.alignment = Alignment::Center;
        break;
    case Kw::qr:
        para.alignment = Alignment::Right;
        break;
    case Kw::qj:
    case Kw::qd:
        para.alignment = Alignment::Justified;
        break;
    case Kw::li:
        para.leftIndent = p;
        break;
    case Kw::ri:
        para.rightIndent = p;
        break;
    case Kw::fi:
        para.firstIndent = p;
        break;
    case Kw::sb:
        para.spaceBefore = p;
        break;
    case Kw::sa:
        para.spaceAfter = p;
        break;
    case Kw::sl:
        para.lineSpacing = p;
        break;
    case Kw::slmult:
        para.lineMultiple = on;
        break;
    case Kw::tqr:
        m_pendingTabKind = TabKind::Right;
        break;
    case Kw::tqc:
        m_pendingTabKind = TabKind::Center;
        break;
    case Kw::tqdec:
        m_pendingTabKind = TabKind::Decimal;
        break;
    case Kw::tx:
        // Limits what one paragraph style can hold. The kind is reset below even when the stop is
        // not taken, so it cannot pass to a later one.
        if (para.tabs.size() < 256)
            para.tabs.append(TabStop{p, m_pendingTabKind});
        m_pendingTabKind = TabKind::Left;
        break;
    case Kw::intbl:
        m_state.inTable = on;
        break;
    case Kw::itap:
        m_state.inTable = p > 0;
        break;
    case Kw::par:
        if (dest == Dest::Text)
            endParagraph(false);
        break;
    case Kw::sect:
    case Kw::page:
        // A break ends a paragraph that has text. Right after a \par there is none, and no empty
        // paragraph is added.
        if (dest == Dest::Text && m_paraStart < m_doc.text.size())
            endParagraph(false);
        break;
    case Kw::line:
        // A line separator breaks the line inside the paragraph. "\n" is kept for paragraph ends.
        emitChar(u'\u2028');
        break;
    case Kw::tab:
        emitChar(u'\t');
        break;

    case Kw::cell:
        if (dest == Dest::Text)
            endCell();
        break;
    case Kw::nestcell:
        // Tables inside cells are flattened: each inner cell becomes a paragraph of what surrounds
        // it.
        if (dest == Dest::Text)
            endParagraph(false);
        break;
    case Kw::row:
        if (dest == Dest::Text)
            endRow();
        break;
    case Kw::trowd:
        // A row definition starts from nothing, so no cell, border or measure of the row before is
        // carried over.
        m_rowDef.clear();
        m_cellDef = CellDef();
        m_rowLeft = 0;
        m_borderSide = -1;
        m_rowPadding = m_rowGap = -1;
        m_rowPaddingUnit = 0;
        m_rowSpacing = 0;
        m_rowSpacingUnit = 0;
        break;
    case Kw::trleft:
        m_rowLeft = p;
        break;
    case Kw::cellx:
        // Limits the length of a row definition. The pending cell is cleared either way, so that
        // its properties do not pass to the next one.
        if (m_rowDef.size() < 1000) {
            m_cellDef.right = p;
            m_rowDef.push_back(m_cellDef);
        }
        m_cellDef = CellDef();
        m_borderSide = -1;
        break;
    case Kw::clcbpat:
        m_cellDef.background = p;
        break;
    case Kw::clbrdrt:
        m_borderSide = 0;
        break;
    case Kw::clbrdrl:
        m_borderSide = 1;
        break;
    case Kw::clbrdrb:
        m_borderSide = 2;
        break;
    case Kw::clbrdrr:
        m_borderSide = 3;
        break;
    case Kw::brdrt:
    case Kw::brdrl:
    case Kw::brdrb:
    case Kw::brdrr:
        m_borderSide = -1; // paragraph and row borders are not kept
        break;
    case Kw::brdrs:
    case Kw::brdrth:
    case Kw::brdrdb:
    case Kw::brdrdot:
    case Kw::brdrdash:
        // A style without a width still has to show, so it gets 15 twips, three quarters of a
        // point. A width given earlier is kept, and a later \brdrw replaces the 15, so either
        // order works.
        if (Border* b = borderTarget(); b && b->width == 0)
            b->width = 15;
        break;
    case Kw::brdrw:
        if (Border* b = borderTarget())
            b->width = qMax(0, p);
        break;
    case Kw::brdrcf:
        if (Border* b = borderTarget())
            b->color = p;
        break;
    case Kw::brdrnone:
    case Kw::brdrnil:
        if (Border* b = borderTarget())
            *b = Border();
        break;
    case Kw::clmgf:
        m_cellDef.mergeFirst = true;
        break;
    case Kw::clmrg:
        m_cellDef.merge = true;
        break;
    case Kw::clvmgf:
        m_cellDef.vmergeFirst = true;
        break;
    case Kw::clvmrg:
        m_cellDef.vmerge = true;
        break;

    case Kw::plain: {
        const int link = chr.link;
        chr = CharFormat();
        chr.link = link; // a link spans its field result whatever the formatting inside
        m_state.hidden = false;
        break;
    }
    case Kw::b:
        // The switches below write to the group's format alone. A run is opened only when text
        // comes, so a format that is changed again before any text leaves no trace.
        chr.bold = on;
        break;
    case Kw::i:
        chr.italic = on;
        break;
    case Kw::ul:
    case Kw::ulw:
        chr.underline = on ? LineStyle::Single : LineStyle::None;
        break;
    case Kw::ulnone:
        chr.underline = LineStyle::None;
        break;
    case Kw::uldb:
        chr.underline = on ? LineStyle::Double : LineStyle::None;
        break;
    case Kw::ulth:
        chr.underline = on ? LineStyle::Thick : LineStyle::None;
        break;
    case Kw::uld:
    case Kw::ulthd:
        chr.underline = on ? LineStyle::Dotted : LineStyle::None;
        break;
    case Kw::uldash:
    case Kw::ulthdash:
    case Kw::ulldash:
    case Kw::ulthldash:
        chr.underline = on ? LineStyle::Dash : LineStyle::None;
        break;
    case Kw::uldashd:
    case Kw::ulthdashd:
        chr.underline = on ? LineStyle::DashDot : LineStyle::None;
        break;
    case Kw::uldashdd:
    case Kw::ulthdashdd:
        chr.underline = on ? LineStyle::DashDotDot : LineStyle::None;
        break;
    case Kw::ulwave:
    case Kw::ulhwave:
    case Kw::ululdbwave:
        chr.underline = on ? LineStyle::Wave : LineStyle::None;
        break;
    case Kw::ulstyle:
        chr.underline = cocoaLineStyle(p);
        break;
    case Kw::strike:
        chr.strike = on ? LineStyle::Single : LineStyle::None;
        break;
    case Kw::striked:
        chr.strike = on ? LineStyle::Double : LineStyle::None;
        break;
    case Kw::strikestyle:
        if (chr.strike != LineStyle::None || p != 0)
            chr.strike = cocoaLineStyle(p);
        break;
    case Kw::super:
        chr.script = 1;
        break;
    case Kw::sub:
        chr.script = -1;
        break;
    case Kw::nosupersub:
        chr.script = 0;
        break;
    case Kw::up:
        chr.script = (has && p == 0) ? 0 : 1;
        break;
    case Kw::dn:
        chr.script = (has && p == 0) ? 0 : -1;
        break;
    case Kw::fs:
        if (p > 0) {
            // Clearing the exact size makes \fs count again, so \fsmilli has to come after the \fs
            // it refines. Both limits are the same size: 3276 half points and 1638000 thousandths
            // are 1638 points.
            chr.sizeHalfPoints = qMin(p, 3276);
            chr.sizeMilliPoints = 0;
        }
        break;
    case Kw::fsmilli:
        if (p > 0)
            chr.sizeMilliPoints = qMin(p, 1638000);
        break;
    case Kw::cf:
        chr.foreground = p;
        break;
    case Kw::cb:
    case Kw::chcbpat:
        chr.background = p;
        break;
    case Kw::highlight:
        // \highlight0 means no highlight and not colour 0.
        chr.background = p > 0 ? p : -1;
        break;
    case Kw::shad:
        chr.shadow = on;
        break;
    case Kw::shadx:
        chr.shadowX = p;
        break;
    case Kw::shady:
        chr.shadowY = p;
        break;
    case Kw::shadr:
        chr.shadowBlur = qMax(0, p);
        break;
    case Kw::shado:
        chr.shadowOpacity = qBound(0, p, 255);
        break;
    case Kw::slleading:
        para.lineLeading = p;
        break;
    case Kw::clwWidth:
        m_cellDef.preferredWidth = qMax(0, p);
        break;
    case Kw::clftsWidth:
        m_cellDef.widthUnit = p;
        break;
    case Kw::trpaddl:
        m_rowPadding = qMax(0, p);
        break;
    case Kw::trpaddfl:
        m_rowPaddingUnit = p;
        break;
    case Kw::trgaph:
        m_rowGap = qMax(0, p);
        break;
    case Kw::trspdl:
        m_rowSpacing = qMax(0, p);
        break;
    case Kw::trspdfl:
        m_rowSpacingUnit = p;
        break;
    case Kw::c:
        // Four components are used. The limit is above that so that an entry with too many is seen
        // as such at its ";" and left out.
        if (dest == Dest::ExpandedColorTable && m_components.size() < 8)
            m_components.append(qMax(0, p));
        break;
    case Kw::shadc:
        chr.shadowColor = p;
        break;
    case Kw::v:
        m_state.hidden = on;
        break;

    case Kw::emdash:
        // The character words give Unicode characters directly, so they do not depend on the
        // font's code page.
        emitChar(u'\u2014');
        break;
    case Kw::endash:
        emitChar(u'\u2013');
        break;
    case Kw::emspace:
        emitChar(u'\u2003');
        break;
    case Kw::enspace:
        emitChar(u'\u2002');
        break;
    case Kw::qmspace:
        emitChar(u'\u2005');
        break;
    case Kw::bullet:
        emitChar(u'\u2022');
        break;
    case Kw::lquote:
        emitChar(u'\u2018');
        break;
    case Kw::rquote:
        emitChar(u'\u2019');
        break;
    case Kw::ldblquote:
        emitChar(u'\u201C');
        break;
    case Kw::rdblquote:
        emitChar(u'\u201D');
        break;
    case Kw::zwj:
        emitChar(u'\u200D');
        break;
    case Kw::zwnj:
        emitChar(u'\u200C');
        break;
    case Kw::ltrmark:
        emitChar(u'\u200E');
        break;
    case Kw::rtlmark:
        emitChar(u'\u200F');
        break;
    case Kw::zwbo:
        emitChar(u'\u200B');
        break;
    case Kw::zwnbo:
        emitChar(u'\uFEFF');
        break;
    default:
        break;
    }
}

void Parser::controlSymbol(char c)
{
    // Tested before the skip count, so "\*" does not use up a fallback character.
    if (c == '*') {
        m_state.ignorableNext = true;
        return;
    }
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // Escaped characters join the waiting bytes unflushed, as they may complete a character:
        // in Shift JIS a second byte can be 0x5C, the backslash.
        m_bytes.append(c);
        break;
    case '~':
        // The symbol is written directly, so the bytes read before it must go out first to keep
        // the order.
        flushBytes();
        emitChar(u'\u00A0');
        break;
    case '-':
        flushBytes();
        emitChar(u'\u00AD');
        break;
    case '_':
        flushBytes();
        emitChar(u'\u2011');
        break;
    case '\n':
        // "\" before a line end is a paragraph end (the form Cocoa writes).
        flushBytes();
        if (m_state.dest == Dest::Text)
            endParagraph(false);
        break;
    case '\t':
        flushBytes();
        emitChar(u'\t');
        break;
    default:
        break; // \: \| and others carry nothing we show
    }
}

// Saves the state and goes on with a copy, so the new group inherits formatting and destination.
// Bytes read so far are flushed first, as they belong to the outer group.
void Parser::groupStart()
{
    flushBytes();
    m_skip = 0;
    m_stack.push_back(m_state);
    // These marks concern one group and are not inherited. The saved copy keeps its own, and they
    // come back with it at the closing brace.
    m_state.ownsDest = false;
    m_state.ownsField = false;
    m_state.ignorableNext = false;
    m_state.swallowNextChar = false;
    if (int(m_stack.size()) > maxGroupDepth)
        setDest(Dest::Skip);
}

// Closes a group in a fixed order: flush in the inner state, restore the outer one, finish the
// destination, then drop the field.
void Parser::groupEnd()
{
    flushBytes();
    m_skip = 0;
    if (m_stack.empty()) {
        m_done = true; // the document's own closing brace; anything after it is not RTF
        return;
    }
    // The inner state is kept aside since it knows the destination, while finishDestination
    // already works in the outer one. A picture's character thus gets the formatting around the
    // group.
    const GroupState closed = m_state;
    m_state = m_stack.back();
    m_stack.pop_back();
    if (closed.ownsDest)
        finishDestination(closed);
    // Comes last, because finishing a destination may still write to the innermost field.
    if (closed.ownsField && !m_fields.empty())
        m_fields.pop_back();
}

// Completes what a group has gathered. m_state is already that of the surrounding group, and
// `closed` is the one that ended.
void Parser::finishDestination(const GroupState& closed)
{
    switch (closed.dest) {
    case Dest::FontTable:
        // Names are trimmed at their ";", and this reaches those that had none.
        for (Font& f : m_doc.fonts)
            f.name = f.name.trimmed();
        m_fontEntry = -1;
        m_cachedFont = INT_MIN;
        break;
    case Dest::ColorTable:
        if (m_colorSeen) // a last entry without its ';'
            m_doc.colors.push_back(QColor(m_red, m_green, m_blue));
        m_colorSeen = false;
        break;
    case Dest::List:
        // Deeper levels cannot be addressed, since \ilvl is clamped to 0 to 8.
        if (m_list.levels.size() > maxListLevels)
            m_list.levels.resize(maxListLevels);
        // Stored when complete. Paragraphs refer to lists by number later, so the order of the two
        // list tables does not matter.
        m_listDefs[m_list.id] = m_list;
        break;
    case Dest::ListOverride:
        m_overrides[m_override.ls] = m_override;
        break;
    case Dest::FieldInstruction:
        // The instruction is whole only now. The result group that follows reads the link.
        if (!m_fields.empty())
            m_fields.back().link = parseHyperlink(m_fields.back().instruction, m_doc.links);
        break;
    case Dest::Pn:
        m_pn = m_pnBuilding;
        break;
    case Dest::Picture:
        finishPicture();
        break;
    case Dest::PictureContainer:
        m_lastShppictHadPicture = m_pictureCount > m_pictureCountAtContainer;
        break;
    case Dest::NeXTGraphic: {
        const QString name = m_nextGraphicName.trimmed();
        // Set before the tests below, so the placeholder character goes away even when no
        // attachment is found for the name.
        m_state.swallowNextChar = true;
        if (name.isEmpty())
            break;
        // Without a resolver the attachment is kept by name with no data, so the reference is not
        // lost.
        std::optional<Attachment> attachment = m_resolve ? m_resolve(name) : Attachment{name, QByteArray()};
        if (!attachment)
            break;
        m_doc.attachments.push_back(std::move(*attachment));
        // The attachment index is part of the character format. Setting it for one character gives
        // that character a run of its own, and the format around it is put back afterwards.
        const CharFormat saved = m_state.chr;
        m_state.chr.attachment = int(m_doc.attachments.size()) - 1;
        // Switched off for a moment, or the attachment character itself would be swallowed in
        // place of the placeholder.
        m_state.swallowNextChar = false;
        emitChar(u'\uFFFC');
        m_state.swallowNextChar = true;
        m_state.chr = saved;
        break;
    }
    default:
        break;
    }
}

void Parser::pictureHex(QByteArrayView bytes)
{
    // Anything but a hex digit is passed over, such as the spaces between groups of digits.
    for (const char ch : bytes) {
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else
            continue;
        // "4" then "F" gives 4 * 16 + 15 = 79, the byte 0x4F. A digit without a partner at the
        // picture's end is not used.
        if (m_nibble < 0) {
            m_nibble = v;
        } else {
            m_picture.append(char(m_nibble * 16 + v));
            m_nibble = -1;
        }
    }
}

// Turns the gathered bytes into an attachment and one character that stands for it. The
// surrounding group's state is already back, so the character goes where the \pict group stood.
void Parser::finishPicture()
{
    QByteArray data = std::move(m_picture);
    m_picture = QByteArray();
    if (m_pictureKind != PictureKind::Png && m_pictureKind != PictureKind::Jpeg)
        return; // metafiles and device bitmaps cannot be shown here
    // The extension follows the first bytes of the data and not the announced kind, so JPEG data
    // announced as PNG is named .jpg.
    QString extension;
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        extension = QStringLiteral("png");
    else if (data.startsWith("\xff\xd8\xff"))
        extension = QStringLiteral("jpg");
    else
        return; // not the picture it claims to be
    // Counted only after the checks, so a \shppict with unusable data still lets its \nonshppict
    // be read.
    ++m_pictureCount;
    m_doc.attachments.push_back(
        Attachment{QStringLiteral("image%1.%2").arg(++m_imageNumber).arg(extension), std::move(data)});
    const CharFormat saved = m_state.chr;
    m_state.chr.attachment = int(m_doc.attachments.size()) - 1;
    const Dest dest = m_state.dest;
    const bool swallow = m_state.swallowNextChar;
    // emitText writes to the document for Dest::Text alone, and the outer destination may be one
    // that drops text. It is put back after the character.
    m_state.dest = Dest::Text; // the picture may sit in a shape property or a picture container
    m_state.swallowNextChar = false;
    m_state.hidden = false;
    emitChar(u'\uFFFC');
    m_state.dest = dest;
    m_state.swallowNextChar = swallow;
    m_state.chr = saved;
}

// Gives the lists the paragraph is in, outermost first, as indices into m_doc.lists. It also opens
// lists and remembers them for the next paragraph, so it must be called once for each paragraph
// and in document order.
QList<int> Parser::listsForParagraph()
{
    QList<int> result;
    if (m_state.ls > 0) {
        const auto ov = m_overrides.find(m_state.ls);
        // An unknown list gives an empty result. endParagraph then shows the label text, so the
        // number is not lost.
        if (ov == m_overrides.end())
            return result;
        const auto def = m_listDefs.find(ov->second.listId);
        if (def == m_listDefs.end())
            return result;
        const int level = m_state.ilvl;
        if (level < int(def->second.levels.size()) && showsNoMarker(def->second.levels[level]))
            return result; // an outline level that numbers nothing, as on headings
        auto current = m_listCurrent.find(m_state.ls);
        if (current == m_listCurrent.end()) {
            // No level is open at the first use of this \ls number.
            std::array<int, maxListLevels> fresh;
            fresh.fill(-1);
            current = m_listCurrent.emplace(m_state.ls, fresh).first;
        }
        // A first paragraph at level 2 opens levels 0, 1 and 2 and gets three indices. One at
        // level 0 then keeps the first and closes the others, so the next at level 1 opens a new
        // list that counts from its start.
        for (int j = 0; j < maxListLevels; ++j) {
            int& slot = current->second[j];
            if (j > level) {
                slot = -1; // a deeper list that comes later is a new list
                continue;
            }
            if (slot < 0) {
                ListDescriptor d;
                if (j < int(def->second.levels.size())) {
                    const ListLevelDef& lv = def->second.levels[j];
                    d.markerFormat = markerForLevel(lv, j);
                    d.start = lv.start;
                } else {
                    d.markerFormat = QStringLiteral("{disc}");
                }
                // The override's start replaces that of the outermost level only.
                if (j == 0 && ov->second.start >= 0)
                    d.start = ov->second.start;
                m_doc.lists.push_back(d);
                slot = int(m_doc.lists.size()) - 1;
            }
            result.append(slot);
        }
        m_previousWasPn = false;
        return result;
    }
    if (m_pn.active) {
        // A paragraph goes on with the last list when the one before it was numbered in the same
        // way. Otherwise a new list is started.
        const bool same = m_previousWasPn && m_lastPn.bullet == m_pn.bullet && m_lastPn.nfc == m_pn.nfc &&
                          m_lastPn.level == m_pn.level && m_lastPn.before == m_pn.before &&
                          m_lastPn.after == m_pn.after;
        if (!same) {
            ListDescriptor d;
            if (m_pn.bullet) {
                // For bullets the text before the number is the bullet itself, and its first
                // visible character picks the marker.
                const QString text = m_pn.before.trimmed();
                d.markerFormat = text.isEmpty() ? QStringLiteral("{disc}") : markerForBullet(text.at(0));
            } else {
                d.markerFormat = m_pn.before + markerForNumberFormat(m_pn.nfc) + m_pn.after;
                d.start = m_pn.start;
            }
            m_doc.lists.push_back(d);
            m_lastPnList = int(m_doc.lists.size()) - 1;
            m_lastPn = m_pn;
        }
        m_previousWasPn = true;
        result.append(m_lastPnList);
        return result;
    }
    // A paragraph without a list ends a series of old-style numbering, so the same numbering after
    // it starts a new list.
    m_previousWasPn = false;
    return result;
}

// Gives the index of the paragraph's cell, or -1 outside tables. Table and cell are made here at
// the first paragraph that needs them; later paragraphs of the same cell get the same index.
int Parser::cellForParagraph()
{
    // The first paragraph outside ends the table. Rows with nothing between them therefore become
    // one table, even when each has its own \trowd.
    if (!m_state.inTable) {
        closeTable();
        return -1;
    }
    if (m_table < 0) {
        Table table;
        // Padding and spacing come from the definition in force when the table opens, so later
        // rows do not change them. \trpaddl is preferred, and \trgaph is used when it is absent or
        // in another unit.
        if (m_rowPadding >= 0 && (m_rowPaddingUnit == 3 || m_rowPaddingUnit == 0))
            table.padding = m_rowPadding;
        else if (m_rowGap >= 0)
            table.padding = m_rowGap;
        if (m_rowSpacingUnit == 3 || m_rowSpacingUnit == 0)
            table.spacing = m_rowSpacing;
        m_doc.tables.push_back(table);
        m_table = int(m_doc.tables.size()) - 1;
        m_row = 0;
        m_cellInRow = 0;
        m_column = 0;
        m_cell = -1;
    }
    if (m_cell < 0) {
        Cell cell;
        cell.table = m_table;
        cell.row = m_row;
        cell.column = m_column;
        // A row may have more cells than its definition. The extra ones keep the defaults and have
        // no width, colour or borders from it.
        if (m_cellInRow < int(m_rowDef.size())) {
            const CellDef& def = m_rowDef[m_cellInRow];
            const int left = m_cellInRow > 0 ? m_rowDef[m_cellInRow - 1].right : m_rowLeft;
            cell.width = cellWidth(def, left);
            cell.background = def.background;
            cell.top = def.top;
            cell.left = def.left;
            cell.bottom = def.bottom;
            cell.right = def.right_;
        }
        m_doc.cells.push_back(cell);
        m_cell = int(m_doc.cells.size()) - 1;
        Table& table = m_doc.tables[m_table];
        // Rows and columns grow with the cells that are made, since RTF does not state them
        // beforehand.
        table.columns = qMax(table.columns, m_column + 1);
        table.rows = qMax(table.rows, m_row + 1);
    }
    return m_cell;
}

// Ends the paragraph: decode the waiting text, settle lists and cell, write the line end, then
// record the style. `cellEnd` is true when \cell ended it. Callers make sure that the destination
// is body text.
void Parser::endParagraph(bool cellEnd)
{
    flushBytes();
    // \cell ends a cell even where \intbl was left out, so the paragraph is taken into the table.
    if (cellEnd)
        m_state.inTable = true;
    ParagraphStyle style;
    style.format = m_state.para;
    style.lists = listsForParagraph();
    style.cell = cellForParagraph();
    if (style.lists.isEmpty() && !m_label.isEmpty()) {
        // A label without a list we understand: keep it as the text it shows.
        const int n = int(m_label.size());
        m_doc.text.insert(m_paraStart, m_label);
        auto it = m_doc.runs.end();
        while (it != m_doc.runs.begin() && std::prev(it)->start >= m_paraStart)
            --it;
        // The label was put in front of the paragraph's text, so runs that start in this paragraph
        // have moved by its length.
        for (auto r = it; r != m_doc.runs.end(); ++r)
            r->start += n;
        const int after = it != m_doc.runs.end() ? it->format
                                                 : (it != m_doc.runs.begin() ? std::prev(it)->format
                                                                             : charFormatIndex(m_state.chr));
        const int label = charFormatIndex(m_labelFormat);
        it = m_doc.runs.insert(it, Run{m_paraStart, label});
        if (std::next(it) == m_doc.runs.end() && after != label)
            m_doc.runs.push_back(Run{m_paraStart + n, after});
    }
    // Cleared whether it was used or not. With a known list the marker stands for it, and left
    // here it would show up at a later paragraph.
    m_label.clear();
    const bool wasHidden = m_state.hidden;
    // The line end is written even when the text is hidden, as this paragraph's entry counts on
    // it.
    m_state.hidden = false;
    emitChar(u'\n');
    m_state.hidden = wasHidden;
    // After the line end, so that the recorded end includes it and the next paragraph starts right
    // behind.
    addParagraph(std::move(style));
    m_paraStart = int(m_doc.text.size());
}

// Ends a cell, either by closing its last paragraph or, for an empty cell merged into a neighbour,
// by widening that neighbour without making a cell.
void Parser::endCell()
{
    flushBytes();
    const CellDef* def = m_cellInRow < int(m_rowDef.size()) ? &m_rowDef[m_cellInRow] : nullptr;
    // Empty means that no paragraph has ended in the cell and no text has come since. A merged
    // cell with content goes the ordinary way, so its text is kept.
    const bool emptyCell = m_cell < 0 && m_paraStart == m_doc.text.size();
    if (def && emptyCell && m_table >= 0 && (def->merge || def->vmerge)) {
        // A cell merged into its neighbour on the left or above: widen that one instead.
        bool merged = false;
        // Searches from the newest cell back and stops at the first one of another table, since
        // cells of one table lie together.
        for (auto it = m_doc.cells.rbegin(); it != m_doc.cells.rend() && it->table == m_table; ++it) {
            if (def->merge && def->vmerge) {
                merged = true; // the corner of a cell merged both ways: its origin has it already
                break;
            }
            // The neighbour on the left is the one whose span ends at this column: column 0 with
            // span 1 touches column 1 and gets span 2, which then touches column 2.
            if (def->merge && it->row == m_row && it->column + it->columnSpan == m_column) {
                ++it->columnSpan;
                // A width of 0 means not fixed and stays so; adding to it would give a width that
                // covers just a part of the cell.
                if (it->width > 0) {
                    const int left = m_cellInRow > 0 ? m_rowDef[m_cellInRow - 1].right : m_rowLeft;
                    it->width += cellWidth(*def, left);
                }
                merged = true;
                break;
            }
            // The same upwards: a cell in row 0 with span 1 reaches row 1 and grows to span 2. It
            // must start in the same column.
            if (def->vmerge && it->column == m_column && it->row + it->rowSpan == m_row) {
                ++it->rowSpan;
                merged = true;
                break;
            }
        }
        if (merged) {
            // The merged cell has used up its definition and its column, though no entry was made
            // for it. Cells after it would otherwise take the wrong ones.
            ++m_cellInRow;
            ++m_column;
            m_doc.tables[m_table].columns = qMax(m_doc.tables[m_table].columns, m_column);
            return;
        }
    }
    endParagraph(true);
    const int span = m_cell >= 0 ? m_doc.cells[m_cell].columnSpan : 1;
    // The next paragraph opens a new cell.
    m_cell = -1;
    ++m_cellInRow;
    m_column += span;
}

void Parser::endRow()
{
    flushBytes();
    // No paragraph has ended in a table yet, so there is no row to count.
    if (m_table < 0)
        return;
    ++m_row;
    m_cellInRow = 0;
    m_column = 0;
    m_cell = -1;
}

// The row and column counters are left alone, since cellForParagraph resets them when it opens the
// next table.
void Parser::closeTable()
{
    m_table = -1;
    m_cell = -1;
}

// Brings the document to a proper end wherever the tokens stopped: decode the rest, close open
// groups, record a last paragraph and repair the text.
void Parser::finish()
{
    flushBytes();
    // Each call finishes what its group gathered, so a list or picture that was being read is
    // still stored. Afterwards m_state is that of the document group, which the last paragraph
    // uses.
    while (!m_stack.empty())
        groupEnd(); // groups left open by a truncated file
    // This paragraph gets no "\n", so its recorded end is the end of the text.
    if (m_paraStart < m_doc.text.size()) {
        // The last paragraph has no \par of its own.
        ParagraphStyle style;
        style.format = m_state.para;
        style.lists = listsForParagraph();
        style.cell = cellForParagraph();
        addParagraph(std::move(style));
    }
    closeTable();
    // Lone halves of surrogate pairs (from a broken \u pair) become the replacement character.
    QChar* d = m_doc.text.data();
    const qsizetype n = m_doc.text.size();
    for (qsizetype k = 0; k < n; ++k) {
        // A high half followed by a low one is a whole character, and both are stepped over. One
        // replaces one below, so offsets in runs and paragraphs stay right.
        if (d[k].isHighSurrogate() && k + 1 < n && d[k + 1].isLowSurrogate()) {
            ++k;
            continue;
        }
        if (d[k].isSurrogate())
            d[k] = QChar(QChar::ReplacementCharacter);
    }
}

template <typename Tokens> Document Parser::run(Tokens& tokens)
{
    // The caller checked that the data begins with "{\rtf": its brace opens the document group.
    PlRtfTokenizer::Token t = tokens.next();
    while (!m_done) {
        t = tokens.next();
        using T = PlRtfTokenizer::Type;
        if (t.type == T::End)
            break;
        // Groups to skip are still read as tokens, so escaped braces and those within binary data
        // are not mistaken for group ends.
        if (m_skipDepth > 0) {
            if (t.type == T::GroupStart) {
                ++m_skipDepth;
            } else if (t.type == T::GroupEnd) {
                // The brace that brings the count to 0 closes the skipped group itself, whose
                // saved state still has to be taken from the stack.
                if (--m_skipDepth == 0)
                    groupEnd();
            }
            continue;
        }
        switch (t.type) {
        case T::GroupStart:
            groupStart();
            break;
        case T::GroupEnd:
            groupEnd();
            break;
        case T::Text:
            textBytes(t.data);
            break;
        case T::HexByte:
            hexByte(t.byte);
            break;
        case T::Binary:
            flushBytes();
            m_state.ignorableNext = false;
            // A whole \bin block counts as one fallback character. Outside pictures its bytes are
            // dropped.
            if (m_skip > 0)
                --m_skip;
            else if (m_state.dest == Dest::Picture)
                m_picture.append(t.data.data(), t.data.size());
            break;
        case T::ControlWord:
            flushBytes();
            // A control word inside the fallback counts as one character and has no effect.
            if (m_skip > 0) {
                --m_skip;
                break;
            }
            controlWord(t);
            break;
        case T::ControlSymbol:
            // The three escaped characters are text and may be part of a character whose first
            // byte is waiting. All other symbols need the waiting bytes decoded first.
            if (t.symbol != '\\' && t.symbol != '{' && t.symbol != '}')
                flushBytes();
            controlSymbol(t.symbol);
            break;
        case T::End:
            break;
        }
    }
    finish();
    // m_doc is a member, so returning it without the move would copy the whole document.
    return std::move(m_doc);
}

// Tokens of bytes that arrive in pieces. A token that reaches near the end of what has arrived may
// go on in the next piece, so it is read again once that has come; plain text alone may be cut,
// since two pieces of text in a row read as their joined bytes. What is behind the current token is let
// go at each new piece.
class PieceTokens
{
public:
    // `start` is where the document begins in `first`. The source is kept by reference and must
    // outlive this object.
    PieceTokens(const ByteSource& source, QByteArray first, qsizetype start)
        : m_source(source), m_buffer(std::move(first)), m_position(start)
    {
    }

    // Gives the next token as if all bytes were there. Its data may point into m_buffer, so it
    // must be used before the next call, which can move or remove those bytes.
    PlRtfTokenizer::Token next()
    {
        for (;;) {
            // A new tokenizer starts at m_position for each token. If the token turns out to be
            // cut, nothing has been used up and it can be read again.
            PlRtfTokenizer tokens(QByteArrayView(m_buffer).sliced(m_position));
            const PlRtfTokenizer::Token t = tokens.next();
            // If a piece ends after "\fi", the token ends with the buffer and two more bytes are
            // asked for. With "-360 " added it is read again as \fi-360 and not as \fi and the
            // text "-360 ".
            const qsizetype end = m_position + tokens.position();
            // The tokenizer looks up to two bytes past a control word ("\\fi-1"), so a token is
            // known whole only with two bytes after it.
            const bool whole = t.type == PlRtfTokenizer::Type::Text ||
                               (t.type != PlRtfTokenizer::Type::End && end + 2 <= m_buffer.size());
            // At the end of the input nothing more can follow, so the token is taken as it is.
            if (whole || m_atEnd) {
                m_position = end;
                return t;
            }
            readMore();
        }
    }

    // Whether a piece could not be read (`error` says why).
    bool failed() const { return m_failed; }
    const QString& error() const { return m_error; }

private:
    // Drops the bytes already used and appends at least one piece, or marks the end.
    void readMore()
    {
        // The bytes of the token that could not be finished. They are all that is kept.
        const qsizetype pending = m_buffer.size() - m_position;
        m_buffer.remove(0, m_position);
        m_position = 0;
        // A token longer than a piece (a picture's \bin data, a hostile run of letters) is read
        // again only once what has arrived has doubled, so that reading it stays linear.
        do {
            std::optional<QByteArray> piece = m_source(&m_error);
            // No value means that reading failed, an empty piece that the input has ended. Both
            // stop the reading, and failed() tells them apart afterwards.
            if (!piece || piece->isEmpty()) {
                m_failed = !piece;
                m_atEnd = true;
                return;
            }
            m_buffer.append(*piece);
        } while (m_buffer.size() < 2 * pending);
    }

    const ByteSource& m_source;
    QByteArray m_buffer;
    qsizetype m_position = 0;
    bool m_atEnd = false;
    bool m_failed = false;
    QString m_error;
};

// Where the document begins after leading white space, or -1 when `rtf` is not RTF.
qsizetype documentStart(QByteArrayView rtf, QString* error)
{
    // An empty or blank input ends with `start` at its size. The slice is then empty, and the test
    // below fails as it should.
    qsizetype start = 0;
    while (start < rtf.size() &&
           (rtf.at(start) == ' ' || rtf.at(start) == '\t' || rtf.at(start) == '\r' || rtf.at(start) == '\n'))
        ++start;
    if (rtf.sliced(start).startsWith("{\\rtf"))
        return start;
    // The caller may pass no error string.
    if (error)
        *error = QStringLiteral("The data is not RTF: it does not begin with \"{\\rtf\".");
    return -1;
}

} // namespace

// For data that is all in memory. The tokenizer reads `rtf` in place, so nothing is copied before
// the text is decoded.
std::optional<Document> parse(const QByteArray& rtf, const AttachmentResolver& resolve, QString* error)
{
    const qsizetype start = documentStart(rtf, error);
    if (start < 0)
        return std::nullopt;
    PlRtfTokenizer tokens(QByteArrayView(rtf).sliced(start));
    Parser parser(resolve, rtf.size() - start);
    return parser.run(tokens);
}

// For data that comes in pieces. It reads just enough to recognise RTF, then leaves further
// reading to PieceTokens. A source that fails gives no document, even if much of it was read.
std::optional<Document> parse(const ByteSource& source, const AttachmentResolver& resolve, QString* error,
                              qsizetype expectedSize)
{
    // Enough of the beginning to see whether it is RTF: white space, then "{\rtf".
    QByteArray first;
    for (;;) {
        // Counted anew after each piece, as white space may go on from one piece into the next.
        qsizetype blank = 0;
        while (blank < first.size() && QByteArrayView(" \t\r\n").contains(first.at(blank)))
            ++blank;
        // "{\rtf" has five bytes, so from here on documentStart can decide.
        if (first.size() - blank >= 5)
            break;
        std::optional<QByteArray> piece = source(error);
        if (!piece)
            return std::nullopt;
        // The input ended early. documentStart still runs on what there is and reports that it is
        // not RTF.
        if (piece->isEmpty())
            break;
        first.append(*piece);
    }
    const qsizetype start = documentStart(first, error);
    if (start < 0)
        return std::nullopt;
    PieceTokens tokens(source, std::move(first), start);
    // An expected size smaller than the start, such as 0 for unknown, must not become a negative
    // reservation.
    Parser parser(resolve, std::max<qsizetype>(expectedSize - start, 0));
    Document document = parser.run(tokens);
    // To the parser a failed source looks like the end of the input, so this has to be asked after
    // run(). The document is cut short then and is not handed out.
    if (tokens.failed()) {
        if (error)
            *error = tokens.error();
        return std::nullopt;
    }
    return document;
}

} // namespace PlRtf
