// main_mpx5hex.cpp - writes our card firmware files VARN.HEX, VARP.HEX and VARQ.HEX.
//
// mpx5hex <host folder>: the three files go into that folder.
#include <cstdio>
#include <string>

#include "mpx5/fwimage.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mpx5hex <folder>\n");
        return 2;
    }
    for (fw_kind k : {FW_KIND_VARN, FW_KIND_VARP, FW_KIND_VARQ}) {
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
