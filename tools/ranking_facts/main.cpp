// Writes ranking_facts.py: the ranking facts of core/ (RankingFacts.h and the
// question counts of Scoring.h) as a Python module for the upload service,
// so that they are written down once.
//   ranking_facts OUTPUT.py
#include "core/RankingFacts.h"
#include "core/Scoring.h"

#include <cstdio>
#include <string>

namespace {

std::string pythonString(const char *text)
{
    std::string quoted = "\"";
    for (const char *c = text; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += *c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            quoted += *c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        }
    }
    return quoted + '"';
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ranking_facts OUTPUT.py\n");
        return 2;
    }
    std::string text = "\"\"\"The ranking facts of core/RankingFacts.h and core/Scoring.h, written by the build\n"
                       "(tools/ranking_facts); do not edit.\"\"\"\n\nQUESTION_COUNTS = (";
    for (const int count : QuestionCounts)
        text += std::to_string(count) + ", ";
    text.resize(text.size() - 2);
    text += ")\nREMOTE_FOLDER = " + pythonString(ranking::RemoteFolder) + "\nMAX_RECORD_BYTES = "
        + std::to_string(ranking::MaxRecordBytes) + "\nLOGIN_USER = " + pythonString(ranking::LoginUser)
        + "\nLOGIN_PASSWORD = " + pythonString(ranking::LoginPassword) + "\n";
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
