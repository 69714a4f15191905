// Reads a settings file of about 1 MB with our loader and with TinyXML and
// prints the time of each and the ratio ours / TinyXML (lower is better).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <tinyxml.h>

#include "core/settings.h"

namespace {

// A document shaped like the game's settings: templates, windows with
// nested widgets, resources and particle descriptions.
std::string MakeDocument(std::size_t targetBytes) {
    // The document opens with the declaration and a root with two attributes, and the loop adds
    // whole groups until the size reaches `targetBytes`, so the result ends a little past the
    // target: the last group plus the closing tag.
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings show_fps=\"false\" cheats=\"false\">\n";
    unsigned seed = 12345;
    // The seed is fixed, so every run builds the same document; each call advances the seed and
    // returns bits 16 to 30 of it, a value from 0 to 32767.
    auto next = [&seed]() { return seed = seed * 214013u + 2531011u, (seed >> 16) & 0x7FFF; };
    char line[512];
    int n = 0;
    while (doc.size() < targetBytes) {
        ++n;
        // `n` starts at 1, so the groups cycle Resources, Particles, GUITemplates, window, and
        // every four groups add one of each kind.
        switch (n % 4) {
        case 0:
            // A window is a single opening line, then six button lines, then its closing tag.
            std::snprintf(line, sizeof line,
                          "  <window id=\"window_%d\" pos=\"%u %u\" size=\"%u %u\" button_template=\"main\" "
                          "show_effect=\"fade\">\n", n, next() % 1024, next() % 768, next() % 400, next() % 300);
            doc += line;
            for (int k = 0; k < 6; ++k) {
                std::snprintf(line, sizeof line,
                              "    <button id=\"b%d_%d\" pos=\"%u %u\" text=\"$%u\" color=\"#255 %u %u %u\" "
                              "tooltip=\"Caf\xC3\xA9 &amp; more &lt;%d&gt;\"/>\n",
                              n, k, next() % 1024, next() % 768, next() % 500, next() % 256, next() % 256,
                              next() % 256, k);
                doc += line;
            }
            doc += "  </window>\n";
            break;
        case 1:
            std::snprintf(line, sizeof line,
                          "  <Resources><group id=\"g%d\"><image id=\"img_%d\" file=\"images/gui/img_%d.png\" "
                          "frames=\"%u\" rect=\"0 0 %u %u\"/><sound id=\"snd_%d\" file=\"sounds/s%d.ogg\" "
                          "volume=\"0.%u\"/></group></Resources>\n",
                          n, n, n, next() % 8 + 1, next() % 512, next() % 512, n, n % 40, next() % 10);
            doc += line;
            break;
        case 2:
            std::snprintf(line, sizeof line,
                          "  <Particles><particle id=\"p%d\" colour=\"%d\" life=\"%u.%u\" speed=\"%u %u\">"
                          "<!-- emitter %d --><emitter rate=\"1.5e1\" spread=\"0.25\"/></particle></Particles>\n",
                          n, -(int)(next() * 1000), next() % 10, next() % 1000, next() % 100, next() % 100, n);
            doc += line;
            break;
        default:
            std::snprintf(line, sizeof line,
                          "  <GUITemplates><named_object name=\"tmpl_%d\"><label id=\"l%d\" font=\"normal\" "
                          "justify=\"left\" insets=\"2 2 2 2\"/></named_object></GUITemplates>\n", n, n);
            doc += line;
            break;
        }
    }
    doc += "</settings>\n";
    return doc;
}

double Now() {
    // The frequency is queried once, on the first call, and reused after that.
    static LARGE_INTEGER frequency = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)frequency.QuadPart;
}

} // namespace

int main() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // The path returned by GetTempPathA ends in a backslash, so the file name can be appended
    // directly.
    std::string path = std::string(folder) + "bench_settings_parse.xml";
    std::string doc = MakeDocument(1024 * 1024);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::printf("cannot write %s\n", path.c_str());
        return 1;
    }
    std::fwrite(doc.data(), 1, doc.size(), f);
    std::fclose(f);
    // CSettings::LoadXml takes a wide path, so each byte of the narrow path becomes one wide
    // character.
    std::wstring widePath(path.begin(), path.end());

    const int kRuns = 15;
    // Each best time starts huge, so the first run's figure always replaces it through std::min.
    double ours = 1e30, theirs = 1e30, ourLoad = 1e30;
    std::size_t ourGroups = 0, theirElements = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Interleaved so that both see the same machine state.
        double t0 = Now(), tLoaded;
        {
            velm::core::CSettings settings;
            if (!settings.LoadXml(widePath)) {
                std::printf("our loader failed\n");
                return 1;
            }
            tLoaded = Now();
            // Counted only in the first run, to keep later runs to load and free; it is printed
            // beside TinyXML's count so the two can be compared.
            if (run == 0) ourGroups = settings.GetChild(L"settings").EnumChildren(L"");
        }
        double t1 = Now();
        ourLoad = std::min(ourLoad, tLoaded - t0);
        {
            TiXmlDocument document;
            if (!document.LoadFile(path.c_str())) {
                std::printf("TinyXML failed: %s\n", document.ErrorDesc());
                return 1;
            }
            if (run == 0)
                for (TiXmlElement* e = document.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
                    ++theirElements;
        }
        double t2 = Now();
        ours = std::min(ours, t1 - t0);
        // Both sides take their best of the interleaved runs, so one slow run on a busy machine
        // does not skew the ratio.
        theirs = std::min(theirs, t2 - t1);
    }
    DeleteFileA(path.c_str());
    std::printf("settings file: %u bytes, %u top-level groups (TinyXML: %u)\n", (unsigned)doc.size(),
                (unsigned)ourGroups, (unsigned)theirElements);
    std::printf("best of %d runs (load + free): ours %.2f ms, TinyXML %.2f ms\n", kRuns, ours * 1000.0,
                theirs * 1000.0);
    std::printf("ours, load alone: %.2f ms\n", ourLoad * 1000.0);
    // A ratio below 1 means our loader, including freeing, was faster than TinyXML.
    std::printf("ratio ours/TinyXML: %.3f\n", ours / theirs);
    return 0;
}
