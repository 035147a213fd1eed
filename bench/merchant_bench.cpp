// The merchant window's guild tabard and trader sell pages. The tabard page opened until its
// first drawn frame (a random design in three pickers, 172 emblem cells each loading and tinting
// its emblem's texture) against a page of 172 plain image controls showing the same textures.
// The trader sell page over 54 goods of the trader's category: creation, the price requests
// (16, 16, 16 and 6), the price lists applied, and the first drawn frame, in milliseconds.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchpair.h"
#include "benchvendor.h"

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "hv/const/constguild.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/game/merchant/vnapi.h"

namespace {

constexpr uint32_t PLAYER = 7;
constexpr uint32_t GOODS = 54;
constexpr uint32_t FIRST_ID = 1000;
constexpr uint32_t CATEGORY = 14;

uint32_t PlainPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

// The player leads guild 3, which has no cape yet: the page starts a random design.
void JoinGuild() {
    GuildCliContextClear();
    GuildCliGuildInfo info;
    info.guildId = 3;
    for (uint32_t i = 0; i < GUILD_KEY_BYTES; ++i)
        info.key[i] = uint8_t(i + 1);
    info.name = u"Guild";
    info.tag = u"GD";
    GuildCliGuildInfoReceived(info);
    GuildCliJoined(3, info.key, 5, u"Me");
}

void BM_TabardPage(benchmark::State& state) {
    VnBenchScene scene;
    JoinGuild();
    VnTabDesc desc = {};
    desc.kind = CHAR_TRANSACTION_GUILD_TABARD;
    desc.value = 1000;
    const uint32_t count = ConstGuildGetValidEmblemCount();
    CBenchPair pair;
    for (auto _ : state) {
        pair.Run(
            [&] {
                const uint32_t page = FrameCreate(0, 0, 1, VnGuildTabardProc,
                                                  reinterpret_cast<uintptr_t>(&desc), nullptr);
                FrameSetRect(page, {0, 0}, {400, 420});
                VnBenchScene::Render();
                FrameDestroy(page);
            },
            [&] {
                const uint32_t page = FrameCreate(0, 0, 1, PlainPageProc, 0, nullptr);
                FrameSetRect(page, {0, 0}, {400, 420});
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t image = FrameCreate(page, 0, i, CtlImageProc, 0, nullptr);
                    FrameSetRect(image, {float(i % 6) * 64, float(i / 6 % 6) * 64}, {64, 64});
                    char16_t path[FILE_ID_PATH_CHARS];
                    FileIdToPath(*ConstGuildGetEmblemFileId(i), path);
                    HGrTexture texture = GrTextureCreateFromFile(path, 80);
                    const uint32_t op = 7, layer = 0, transform = 0;
                    HGrMaterial material =
                        GrMaterialCreate(1, &texture, &op, &layer, nullptr, &transform, 0, 0);
                    const FramePoint size = {64, 64}, texSize = {1, 1}, texPos = {0, 0};
                    CtlImageSetImage(image, material, &size, &texSize, &texPos);
                    HandleCloseIfOpen(material);
                    HandleCloseIfOpen(texture);
                }
                VnBenchScene::Render();
                FrameDestroy(page);
            });
    }
    pair.Report(state, 0, "172 plain image controls");
    GuildCliContextClear();
}
BENCHMARK(BM_TabardPage)->Unit(benchmark::kMillisecond);

// 54 goods of the trader's category in three bags of 18.
void StockGoods() {
    ItemCliReset();
    ItemCliInventory* inv = ItemCliCreateInventory(PLAYER, false);
    ItemCliInvAddGold(inv, 1000);
    for (uint32_t b = 0; b < 3; ++b) {
        ItemCliBag* bag = ItemCliNewBag(40 + b, ITEM_BAG_TYPE_BASIC, b, 18);
        ItemCliInvAddBag(inv, bag);
        for (uint32_t i = 0; i < 18; ++i) {
            const uint32_t id = FIRST_ID + b * 18 + i;
            ItemCliDescribeBasic(id, 4096, CATEGORY, 0, 0, 0, 0, 0, 10 + i);
            ItemCliItem* item = ItemCliFindItem(id);
            item->detail = ITEM_DETAIL_HIGH;
            item->codes = {ITEM_CODE_TERMINATOR};
            ItemCliInvPlaceItem(inv, item, bag, i);
        }
    }
}

void BM_TradeSellPage(benchmark::State& state) {
    VnBenchScene scene;
    StockGoods();
    VnTabDesc desc = {};
    desc.kind = CHAR_TRANSACTION_TRADE_SELL;
    desc.values[0] = CATEGORY;
    desc.values[1] = 1; // the batch size
    std::vector<uint32_t> items(GOODS), prices(GOODS);
    for (uint32_t i = 0; i < GOODS; ++i) {
        items[i] = FIRST_ID + i;
        prices[i] = 5 + i;
    }
    for (auto _ : state) {
        const uint32_t page =
            FrameCreate(0, 0, 1, VnTradeSellProc, reinterpret_cast<uintptr_t>(&desc), nullptr);
        FrameSetRect(page, {0, 0}, {400, 420});
        // The trader answers each request of at most 16 with its price list.
        for (uint32_t at = 0; at < GOODS; at += 16) {
            const uint32_t n = GOODS - at < 16 ? GOODS - at : 16;
            const CharCliIntListPairEvent list = {CHAR_TRANSACTION_TRADE_SELL, n, &items[at],
                                                  &prices[at]};
            FrameBroadcastMsg(UI_MSG_CHAR_INT_LIST_PAIR, &list, nullptr);
        }
        VnBenchScene::Render();
        FrameDestroy(page);
    }
}
BENCHMARK(BM_TradeSellPage)->Unit(benchmark::kMillisecond);

} // namespace
