// main_mpx5hex.cpp - writes our card firmware files VARN.HEX, VARP.HEX and VARQ.HEX.
//
// mpx5hex FOLDER [VARN|VARP|VARQ ...]: the files named (all three when none
// is named) go into that host folder.
#include <cstdio>
#include <string>
#include <vector>

#include "mpx5/fwimage.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mpx5hex FOLDER [VARN|VARP|VARQ ...]\n");
        return 2;
    }
    std::vector<fw_kind> kinds;
    for (int i = 2; i < argc; ++i) {
        std::string k = argv[i];
        if (k == "VARN")
            kinds.push_back(FW_KIND_VARN);
        else if (k == "VARP")
            kinds.push_back(FW_KIND_VARP);
        else if (k == "VARQ")
            kinds.push_back(FW_KIND_VARQ);
        else {
            std::fprintf(stderr, "mpx5hex: unknown firmware %s\n", argv[i]);
            return 2;
        }
    }
    if (kinds.empty())
        kinds = {FW_KIND_VARN, FW_KIND_VARP, FW_KIND_VARQ};
    for (fw_kind k : kinds) {
        std::string path = std::string(argv[1]) + "/" + fwimage_file_name(k);
        std::string text = fwimage_text(k);
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (f && std::fclose(f) != 0)
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "mpx5hex: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
