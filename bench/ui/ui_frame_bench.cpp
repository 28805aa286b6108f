// One UI frame of 5,000 labelled buttons in rows of horizontal layout groups
// inside a vertical group in a scroll view: our node building, layout and
// emission into a render list against Dear ImGui building one window with
// the same buttons up to its draw lists. Prints ours / ImGui (lower is better).

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "render/render_list.h"
#include "render/text/font.h"
#include "ui/draw/ui_draw.h"
#include "ui/layout/ui_layout.h"
#include "ui/ui.h"
#include "ui/ui_state.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 100, kColumns = 50;  // 5,000 buttons, each with a label
constexpr float kScreen = 4096;            // everything on screen on both sides
constexpr float kButtonW = 70, kButtonH = 30, kFontSize = 14;

// Label texts: every button its own ("B0" .. "B4999"), or one of a few words
// as a real menu repeats them (the peer then keeps unique ids after "##").
const char* const kWords[] = {"Tamam", "İptal", "Kaydet", "Yükle", "Ayarlar", "Çıkış", "Geri", "Devam"};
void Label(char* out, size_t size, int index, int shared) {
    if (shared)
        std::snprintf(out, size, "%s", kWords[index % 8]);
    else
        std::snprintf(out, size, "B%d", index);
}

struct Ours {
    int shared;
    App app{};
    fs::path root;
    RenderList* list = nullptr;
    explicit Ours(int shared_labels) : shared(shared_labels) {
        root = fs::temp_directory_path() / ("kst_ui_bench_" + std::to_string(getpid()) + "_" + std::to_string(shared));
        fs::create_directories(root / "Assets");
        fs::copy_file(KST_FONT_DEJAVU_SANS, root / "Assets/DejaVuSans.ttf", fs::copy_options::overwrite_existing);
        World_Init(&app);
        UI_Init(&app);
        Asset_Init(&app, root.c_str(), nullptr);
        int32_t font = Font_Load(&app, "Assets/DejaVuSans.ttf");
        list = RenderList_Create();
        Entity canvas = Entity_Create(&app);
        Canvas* c = Add<Canvas>(canvas, KST_TYPE_CANVAS);
        c->scale_mode = 0;
        Entity scroll = Box(canvas, kScreen, kScreen);
        Entity viewport = Box(scroll, 0, 0);
        Stretch(viewport);
        Add<RectMask2D>(viewport, KST_TYPE_RECT_MASK2D);
        Entity content = Box(viewport, kScreen, kScreen);
        ScrollRect* s = Add<ScrollRect>(scroll, KST_TYPE_SCROLL_RECT);
        s->content = content;
        s->viewport = viewport;
        LayoutGroup* column = Add<LayoutGroup>(content, KST_TYPE_VERTICAL_LAYOUT_GROUP);
        column->spacing = 4;
        column->child_force_expand_height = 0;
        for (int r = 0; r < kRows; r++) {
            Entity row = Box(content, kScreen, kButtonH);
            LayoutGroup* g = Add<LayoutGroup>(row, KST_TYPE_HORIZONTAL_LAYOUT_GROUP);
            g->spacing = 4;
            g->child_force_expand_width = 0;
            for (int k = 0; k < kColumns; k++) {
                Entity button = Box(row, kButtonW, kButtonH);
                Add<Image>(button, KST_TYPE_IMAGE)->color[3] = 1;
                Add<Button>(button, KST_TYPE_BUTTON);
                Entity label = Box(button, 0, 0);
                Stretch(label);
                UIText* t = Add<UIText>(label, KST_TYPE_UI_TEXT);
                t->font = font;
                t->font_size = kFontSize;
                t->alignment = 4;
                t->rich_text = 0;  // plain labels, as the peer's
                Label(t->text, sizeof t->text, r * kColumns + k, shared);
            }
        }
    }
    ~Ours() {
        RenderList_Destroy(list);
        UI_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        Asset_Shutdown(&app);
        fs::remove_all(root);
    }
    template <class T>
    T* Add(Entity e, int32_t type) {
        return static_cast<T*>(Component_Add(&app, e, type));
    }
    Entity Box(Entity parent, float w, float h) {
        Entity e = Entity_Create(&app);
        Transform_SetParent(&app, e, parent);
        RectTransform* r = Add<RectTransform>(e, KST_TYPE_RECT_TRANSFORM);
        r->size_delta[0] = w;
        r->size_delta[1] = h;
        return e;
    }
    void Stretch(Entity e) {
        RectTransform* r = static_cast<RectTransform*>(Component_Get(&app, e, KST_TYPE_RECT_TRANSFORM));
        r->anchor_min[0] = r->anchor_min[1] = 0;
        r->anchor_max[0] = r->anchor_max[1] = 1;
        r->size_delta[0] = r->size_delta[1] = 0;
    }
    int32_t Frame() {
        RenderList_Clear(list);
        BuildNodes(&app, app.ui);
        RunLayoutGroups(&app, app.ui, kScreen, kScreen);
        UI_EmitNodes(&app, list, app.ui->nodes, app.ui->node_count);
        return RenderList_EntryCount(list);
    }
};

struct Peer {
    int shared;
    ImGuiContext* context;
    explicit Peer(int shared_labels) : shared(shared_labels) {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // more than 64k vertices per list
        // The FreeType builder: the engine's own TrueType parser in this
        // program carries a private rectangle packer that the peer's
        // TrueType builder would mix with the shared one.
        io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
        io.Fonts->AddFontFromFileTTF(KST_FONT_DEJAVU_SANS, kFontSize);
        unsigned char* pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.DisplaySize = ImVec2(kScreen, kScreen);
        io.DeltaTime = 1.0f / 60;
    }
    ~Peer() { ImGui::DestroyContext(context); }
    int Frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kScreen, kScreen));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::BeginChild("scroll", ImVec2(0, 0), false);
        char label[32];
        for (int r = 0; r < kRows; r++)
            for (int k = 0; k < kColumns; k++) {
                if (k) ImGui::SameLine();
                int index = r * kColumns + k;
                Label(label, sizeof label, index, shared);
                if (shared) {  // the word shows, the number after "##" keeps the id unique
                    size_t n = std::strlen(label);
                    std::snprintf(label + n, sizeof label - n, "##%d", index);
                }
                ImGui::Button(label, ImVec2(kButtonW, kButtonH));
            }
        ImGui::EndChild();
        ImGui::End();
        ImGui::Render();
        return ImGui::GetDrawData()->TotalVtxCount;
    }
};

// Argument: 0 unique labels, 1 shared words.
void BM_Ours(benchmark::State& state) {
    Ours ours(int(state.range(0)));
    ours.Frame();  // glyphs rasterised once, as in a running game
    for (auto _ : state) benchmark::DoNotOptimize(ours.Frame());
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ImGui(benchmark::State& state) {
    Peer peer(int(state.range(0)));
    peer.Frame();
    for (auto _ : state) benchmark::DoNotOptimize(peer.Frame());
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_ImGui)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nFrame time of 5,000 labelled buttons, ours / Dear ImGui (lower is better; goal 2 or less):\n");
    const char* const modes[] = {"unique labels", "eight shared words"};
    for (int m = 0; m < 2; m++) {
        double ours = reporter.cpu_times["BM_Ours/" + std::to_string(m)];
        double peer = reporter.cpu_times["BM_ImGui/" + std::to_string(m)];
        if (ours > 0 && peer > 0) printf("  %-20s %.2f\n", modes[m], ours / peer);
    }
    double update = reporter.cpu_times["BM_UIUpdate"], loop = reporter.cpu_times["BM_HitLoop"];
    if (update > 0 && loop > 0)
        printf("Input step over 5,000 nested hit rectangles, ours / plain loop (goal 3 or less): %.2f\n",
               update / loop);
    benchmark::Shutdown();
    return 0;
}
