/*
 * Builds the UTF-8 HTML ranking page from evaluated boards. Every record field passes through
 * shownText, which decodes CP932 with iconv and then replaces control characters, and then through
 * escapeHtml before it reaches the page. commentHtml and homePageHtml add the only markup derived
 * from field contents. rankingPage writes the head, a navigation bar, an optional problem line,
 * one section per CountBoard from boardHtml, and finally the rules with the human minimum filled
 * in.
 */
#include "RankingPage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ranking {

namespace {

// Code page 932 as UTF-8, with U+FFFD for each byte that starts no character.
// glibc's "CP932" (not "SHIFT_JIS", which turns 0x5C into a yen sign) matches
// the game's encoder byte for byte, and keeps the page program free of Qt.
std::string utf8Of(std::string_view cp932)
{
    // The decoder is opened once per process and shared by every call; if it cannot be opened,
    // every call throws.
    static const iconv_t decoder = iconv_open("UTF-8", "CP932");
    if (decoder == iconv_t(-1))
        throw std::runtime_error("no CP932 decoder");
    // Each input byte yields at most three output bytes, whether as part of a converted character
    // or as one replacement, so this size always suffices: 4 input bytes get a 15-byte buffer.
    std::string out(cp932.size() * 3 + 3, '\0');
    char *in = const_cast<char *>(cp932.data());
    std::size_t inLeft = cp932.size();
    char *to = out.data();
    std::size_t toLeft = out.size();
    // Resets the shared decoder's conversion state, which an earlier call that stopped midway may
    // have left behind.
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0 && iconv(decoder, &in, &inLeft, &to, &toLeft) == std::size_t(-1)) {
        // EILSEQ marks an invalid sequence and EINVAL an incomplete one at the end; any other
        // error, such as a full buffer, ends the conversion and keeps what was written so far.
        if (errno != EILSEQ && errno != EINVAL)
            break;
        std::memcpy(to, "\xEF\xBF\xBD", 3); // one replacement for the byte that fits nothing
        to += 3;
        toLeft -= 3;
        // Only the first byte is skipped, so a bad lead byte followed by a valid character still
        // keeps that character.
        ++in;
        --inLeft;
    }
    // Trims the buffer to the bytes actually written.
    out.resize(std::size_t(to - out.data()));
    return out;
}

// U+FFFD for every C0 control, DEL and C1 control of UTF-8 text.
std::string withoutControls(const std::string &utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t k = 0; k < utf8.size(); ++k) {
        const auto c = static_cast<unsigned char>(utf8[k]);
        // Bytes from 0x80 up belong to multibyte sequences and are copied one by one; only
        // single-byte controls match here. A tab between a and b becomes a, U+FFFD, b.
        if (c < 0x20 || c == 0x7F) {
            out += "\xEF\xBF\xBD";
        } else if (c == 0xC2 && k + 1 < utf8.size() && static_cast<unsigned char>(utf8[k + 1]) < 0xA0) {
            // Both bytes of the sequence, 0xC2 and the one after it, become a single replacement.
            out += "\xEF\xBF\xBD"; // U+0080 to U+009F
            ++k;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Only `text` is folded to lower case, and only for ASCII letters, so `prefix` must be given in
// lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        char c = text[k];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[k])
            return false;
    }
    return true;
}

// Splits the decoded text on the exact, case-sensitive "<br />" and escapes each piece, so the
// breaks become <br> while any other markup shows as text: "a<br />b" gives a<br>b.
std::string commentHtml(std::string_view cp932)
{
    const std::string text = shownText(cp932);
    constexpr std::string_view Break = "<br />";
    std::string html;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(Break, start)) != std::string::npos; start = at + Break.size())
        html += escapeHtml(std::string_view(text).substr(start, at - start)) + "<br>";
    return html + escapeHtml(std::string_view(text).substr(start));
}

// The prefix check runs on decoded text, and the same escaped string serves as both href and link
// text; any other address gives an empty cell.
std::string homePageHtml(std::string_view cp932)
{
    const std::string address = shownText(cp932);
    if (!startsWithNoCase(address, "http://") && !startsWithNoCase(address, "https://"))
        return {};
    const std::string text = escapeHtml(address);
    return "<a href=\"" + text + "\" rel=\"nofollow ugc noopener\">" + text + "</a>";
}

std::string cell(const char *cls, const std::string &html)
{
    return std::string("<td class=\"") + cls + "\">" + html + "</td>";
}

// A Missing board has no entries, so it gets the empty notice; only an Unreadable board shows its
// error text.
std::string boardHtml(const CountBoard &count)
{
    const std::string n = std::to_string(count.questionCount);
    std::string html = "<section id=\"count-" + n + "\">\n<h2>" + n + "問</h2>\n";
    if (count.board.state == Board::State::Unreadable)
        return html + "<p class=\"problem\">" + n + "問のランキングファイルを読めませんでした（"
            + escapeHtml(count.board.error) + "）。</p>\n</section>\n";
    if (count.board.entries.empty())
        return html + "<p class=\"empty\">まだ登録がありません。</p>\n</section>\n";
    html += "<table class=\"ranking\" data-count=\"" + n
        + "\">\n<thead><tr><th>順位</th><th>ハンドルネーム</th><th>点数</th><th>時間</th><th>正解数</th>"
          "<th>コンボ</th><th>ホームページ</th><th>コメント</th></tr></thead>\n<tbody>\n";
    int rank = 0;
    for (const Entry &entry : count.board.entries) {
        // Re-splits the stored raw line to get its fields; the mail field is never written into
        // the row.
        const auto record = splitRecord(entry.line);
        if (!record)
            continue; // cannot happen: entries passed the same rules
        // Rank is incremented inside the row, so a skipped line would not use up a rank.
        html += "<tr>" + cell("rank", std::to_string(++rank))
            + cell("handle", escapeHtml(shownText(record->handleName))) + cell("score", std::to_string(record->score))
            + cell("time", escapeHtml(std::string(record->time)))
            + cell("correct", std::to_string(record->correctAnswers)) + cell("combo", std::to_string(record->combo))
            + cell("home", homePageHtml(record->homePage)) + cell("comment", commentHtml(record->comment)) + "</tr>\n";
    }
    return html + "</tbody>\n</table>\n</section>\n";
}

// Page head with the inline style sheet; rankingPage writes it first.
constexpr char Head[] = R"(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Nirvelle インターネットランキング</title>
<style>
body { background: #000; color: #c0c0c0; font-family: "IPAexGothic", "IPAGothic", sans-serif; margin: 2em; }
h1 { color: #fff; font-size: 1.5em; }
h2 { color: #fff; font-size: 1.2em; border-bottom: 1px solid #808080; }
nav a, td a { color: #9cf; }
table { border-collapse: collapse; margin-bottom: 1.5em; }
th, td { border: 1px solid #808080; padding: 0.2em 0.6em; vertical-align: top; overflow-wrap: anywhere; }
th { background: #202020; color: #fff; font-weight: normal; }
td.rank, td.score, td.correct, td.combo { text-align: right; }
td.handle { max-width: 16em; }
td.home { max-width: 16em; }
td.comment { max-width: 24em; }
.problem { color: #f88; }
.rules { font-size: 0.9em; color: #a0a0a0; }
</style>
</head>
<body>
<h1>Nirvelle インターネットランキング</h1>
)";

// The rules section; rankingPage replaces @HUMAN@ with the human minimum in milliseconds.
constexpr char Rules[] = R"(<section class="rules">
<h2>評価のルール</h2>
<ul>
<li>ゲームが送る記録（タブで区切られた7つの項目）だけを数えます。行末（LF、または CR LF）まで届いていない最後の行は、届くまで数えません。4096バイトを超える記録は数えません。</li>
<li>最初の項目は「点数*分:秒`百分の一秒」の形で、数字だけです。</li>
<li>正解数は問題数まで、コンボは正解数までです。</li>
<li>点数は10点単位で、その正解数で取れる最高点（すべて即答で続けて正解した場合）までです。</li>
<li>時間は、正解しなかった問題1問につき10秒以上、全体で1問につき10秒以内です。</li>
<li>正解した問題にかかった時間（時間から、正解しなかった問題の10秒ずつを引いたもの）は、正解1問につき@HUMAN@ミリ秒以上です。</li>
<li>点数は、その正解数の最高点から、正解にかかった時間1ミリ秒につき0.1点を引き、正解1問につき5点（端数の丸め）を足した点までです。</li>
<li>ハンドルネームごとに、その最高の記録を1行だけ載せます。</li>
<li>順位は点数の高い順、同点なら時間の短い順、それも同じなら先に送られた順です。</li>
<li>管理者が非表示にしたハンドルネームと記録は載せません（どれを非表示にしたかは示しません）。</li>
<li>メールアドレスは公開しません。ホームページは http:// または https:// で始まるときだけリンクにします。</li>
</ul>
</section>
)";

} // namespace

// Escapes byte by byte; the bytes of a UTF-8 multibyte sequence are never one of the five escaped
// characters, so they pass through unchanged.
std::string escapeHtml(std::string_view utf8)
{
    std::string html;
    html.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        case '\'': html += "&#39;"; break;
        default: html += c;
        }
    }
    return html;
}

std::string shownText(std::string_view cp932)
{
    return withoutControls(utf8Of(cp932));
}

std::string rankingPage(const std::vector<int> &counts, const std::vector<CountBoard> &shown, std::string_view problem,
                        int humanMinimumMs)
{
    std::string html = Head;
    // A link for every count in `counts`, whether or not its board is among those shown.
    html += "<nav><a href=\"dorederozoz.cgi\">すべての問題数</a>";
    for (const int count : counts) {
        const std::string n = std::to_string(count);
        html += " | <a href=\"dorederozoz.cgi?count=" + n + "\">" + n + "問</a>";
    }
    html += "</nav>\n";
    // A problem takes the place of the empty notice, but the boards in `shown` are still written
    // after it.
    if (!problem.empty())
        html += "<p class=\"problem\">" + escapeHtml(problem) + "</p>\n";
    else if (shown.empty())
        html += "<p class=\"empty\">まだ登録がありません。</p>\n";
    for (const CountBoard &count : shown)
        html += boardHtml(count);
    const std::string_view rules = Rules;
    // The rules text always contains the marker; 7 is its length, so the text resumes just past
    // it.
    const std::size_t human = rules.find("@HUMAN@");
    return html.append(rules.substr(0, human))
        .append(std::to_string(humanMinimumMs))
        .append(rules.substr(human + 7))
        .append("</body>\n</html>\n");
}

} // namespace ranking
