// One UI frame of 5,000 labelled buttons in rows of horizontal layout groups
// inside a vertical group in a scroll view: our node building, layout and
// emission into a render list against Dear ImGui building one window with
// the same buttons up to its draw lists. Prints ours / ImGui (lower is better).

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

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

// Label modes: every button its own text ("B0" .. "B4999"); one of a few
// words as a real menu repeats them (the peer then keeps unique ids after
// "##"); or every button its own text, new on every frame (a frame shows
// "B<n>", the next "C<n>", as a list of changing figures does).
enum { LABELS_UNIQUE = 0, LABELS_SHARED = 1, LABELS_CHANGING = 2, LABEL_MODES = 3 };
const char* const kWords[] = {"Tamam", "İptal", "Kaydet", "Yükle", "Ayarlar", "Çıkış", "Geri", "Devam"};
// The label of a button in a mode; `phase` picks the changing mode's text.
void Label(char* out, size_t size, int index, int mode, int phase) {
    if (mode == LABELS_SHARED)
        std::snprintf(out, size, "%s", kWords[index % 8]);
    else
        std::snprintf(out, size, "%c%d", mode == LABELS_CHANGING && phase ? 'C' : 'B', index);
}

struct Ours {
    int mode;
    App app{};
    fs::path root;
    RenderList* list = nullptr;
    // The changing mode's labels and texts, formatted once: a frame times
    // the UI, not the formatting of numbers.
    std::vector<Entity> labels;
    std::vector<UIText*> texts;
    std::vector<std::string> changed[2];
    int frame = 0;
    explicit Ours(int label_mode) : mode(label_mode) {
        root = fs::temp_directory_path() / ("kst_ui_bench_" + std::to_string(getpid()) + "_" + std::to_string(mode));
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
        // The groups only place their children: rows and buttons keep their
        // own sizes, as the peer's buttons are given theirs.
        column->spacing = 4;
        column->control_child_width = column->control_child_height = 0;
        column->child_force_expand_height = 0;
        for (int r = 0; r < kRows; r++) {
            Entity row = Box(content, kScreen, kButtonH);
            LayoutGroup* g = Add<LayoutGroup>(row, KST_TYPE_HORIZONTAL_LAYOUT_GROUP);
            g->spacing = 4;
            g->control_child_width = g->control_child_height = 0;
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
                Label(t->text, sizeof t->text, r * kColumns + k, mode, 0);
                labels.push_back(label);
            }
        }
        // Looked up once every label is made: the pool moves as it grows.
        for (Entity label : labels) texts.push_back(static_cast<UIText*>(Component_Get(&app, label, KST_TYPE_UI_TEXT)));
        if (mode == LABELS_CHANGING)
            for (int phase = 0; phase < 2; phase++)
                for (int index = 0; index < kRows * kColumns; index++) {
                    char label[32];
                    Label(label, sizeof label, index, mode, phase);
                    changed[phase].emplace_back(label);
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
        if (mode == LABELS_CHANGING) {  // a game writes each new text into its label
            const std::vector<std::string>& next = changed[++frame & 1];
            for (size_t i = 0; i < texts.size(); i++) std::memcpy(texts[i]->text, next[i].c_str(), next[i].size() + 1);
        }
        RenderList_Clear(list);
        BuildNodes(&app, app.ui);
        RunLayoutGroups(&app, app.ui, kScreen, kScreen);
        UI_EmitNodes(&app, list, app.ui->nodes, app.ui->node_count);
        return RenderList_EntryCount(list);
    }
    // Instance rows of the last frame: a quad per button, one per glyph.
    int32_t Rows() const { return list->arrays[RENDER_LIST_UI_INSTANCES].count; }
};

struct Peer {
    int mode;
    ImGuiContext* context;
    std::vector<std::string> labels[2];  // the changing mode's two; the others use the first
    int frame = 0;
    explicit Peer(int label_mode) : mode(label_mode) {
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // more than 64k vertices per list
        // The FreeType builder: the engine's own TrueType parser in this
        // program carries a private rectangle packer that the peer's
        // TrueType builder would mix with the shared one.
        io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
        // Latin-1 and Latin Extended-A, so the Turkish words draw their own
        // glyphs (ı, ş, İ) rather than the fallback.
        static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0};
        io.Fonts->AddFontFromFileTTF(KST_FONT_DEJAVU_SANS, kFontSize, nullptr, ranges);
        unsigned char* pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.DisplaySize = ImVec2(kScreen, kScreen);
        io.DeltaTime = 1.0f / 60;
        // Formatted once, as ours keeps its labels in its records: a frame
        // times the UI, not the formatting of numbers.
        char label[32];
        for (int phase = 0; phase < (mode == LABELS_CHANGING ? 2 : 1); phase++)
            for (int index = 0; index < kRows * kColumns; index++) {
                Label(label, sizeof label, index, mode, phase);
                if (mode == LABELS_SHARED) {  // the word shows, the number after "##" keeps the id unique
                    size_t n = std::strlen(label);
                    std::snprintf(label + n, sizeof label - n, "##%d", index);
                }
                labels[phase].emplace_back(label);
            }
    }
    ~Peer() {
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(nullptr);
    }
    int Frame() {
        const std::vector<std::string>& shown = labels[mode == LABELS_CHANGING ? ++frame & 1 : 0];
        ImGui::SetCurrentContext(context);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kScreen, kScreen));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::BeginChild("scroll", ImVec2(0, 0), false);
        for (int r = 0; r < kRows; r++)
            for (int k = 0; k < kColumns; k++) {
                if (k) ImGui::SameLine();
                ImGui::Button(shown[size_t(r * kColumns + k)].c_str(), ImVec2(kButtonW, kButtonH));
            }
        ImGui::EndChild();
        ImGui::End();
        ImGui::Render();
        return ImGui::GetDrawData()->TotalVtxCount;
    }
};

// Thread CPU time in seconds: steadier than wall time on a shared machine.
double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Milliseconds per frame over `frames` frames.
template <class Side>
double FrameMs(Side* side, int frames) {
    double start = CpuSeconds();
    for (int f = 0; f < frames; f++) benchmark::DoNotOptimize(side->Frame());
    return (CpuSeconds() - start) * 1000 / frames;
}

// Both sides of both label modes are built first, then measured in turns
// (ours, peer, ours, peer ...) so that a change of the machine's load falls
// on both; each side's figure is the median of its rounds.
void CompareFrames(int rounds, int frames) {
    const char* const modes[] = {"unique labels", "eight shared words", "labels new each frame"};
    double load[3] = {0, 0, 0};
    printf("\nFrame of 5,000 labelled buttons, thread CPU ms per frame, median of %d interleaved rounds of %d "
           "frames:\n",
           rounds, frames);
    for (int m = 0; m < LABEL_MODES; m++) {
        Ours ours(m);
        Peer peer(m);
        int32_t entries = ours.Frame();  // glyphs rasterised once, as in a running game
        int vertices = peer.Frame();
        std::vector<double> ours_ms, peer_ms;
        for (int r = 0; r < rounds; r++) {
            ours_ms.push_back(FrameMs(&ours, frames));
            peer_ms.push_back(FrameMs(&peer, frames));
        }
        double a = Median(ours_ms), b = Median(peer_ms);
        printf("  %-21s ours %.3f ms (%d entries, %d rows)  Dear ImGui %.3f ms (%d vertices)  ours / ImGui %.2f\n",
               modes[m], a, entries, ours.Rows(), b, vertices, a / b);
    }
    if (getloadavg(load, 3) == 3) printf("  load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    printf("  (lower is better; goal 1.2 or less on unique labels, 1.0 or less on shared words; labels new\n"
           "   each frame have no goal: they show what a frame costs when every label changes)\n");
}

// Argument: the label mode (0 unique, 1 shared words, 2 new each frame). Registered for a quick look
// with --benchmark_filter; the figures that count come from CompareFrames.
void BM_Ours(benchmark::State& state) {
    Ours ours(int(state.range(0)));
    ours.Frame();
    for (auto _ : state) benchmark::DoNotOptimize(ours.Frame());
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ImGui(benchmark::State& state) {
    Peer peer(int(state.range(0)));
    peer.Frame();
    for (auto _ : state) benchmark::DoNotOptimize(peer.Frame());
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_ImGui)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Takes "--name=value" out of the arguments; null when absent.
const char* TakeFlag(int* argc, char** argv, const char* name) {
    size_t n = std::strlen(name);
    for (int i = 1; i < *argc; i++)
        if (!std::strncmp(argv[i], name, n) && argv[i][n] == '=') {
            const char* value = argv[i] + n + 1;
            for (int k = i; k + 1 < *argc; k++) argv[k] = argv[k + 1];
            (*argc)--;
            return value;
        }
    return nullptr;
}

}  // namespace

// --ui_rounds=N and --ui_frames=N set the comparison's rounds and frames per
// round. --ui_only=ours0|ours1|ours2|peer0|peer1|peer2 runs just that side and label mode
// for --ui_frames frames and exits, for a profiler's view of one side.
int main(int argc, char** argv) {
    const char* rounds_flag = TakeFlag(&argc, argv, "--ui_rounds");
    const char* frames_flag = TakeFlag(&argc, argv, "--ui_frames");
    const char* only = TakeFlag(&argc, argv, "--ui_only");
    int rounds = rounds_flag ? std::max(1, std::atoi(rounds_flag)) : 15;
    int frames = frames_flag ? std::max(1, std::atoi(frames_flag)) : 10;
    if (only) {
        int mode = std::clamp(only[std::strlen(only) - 1] - '0', 0, LABEL_MODES - 1);
        if (!std::strncmp(only, "ours", 4)) {
            Ours ours(mode);
            ours.Frame();
            printf("ours %.3f ms per frame\n", FrameMs(&ours, frames));
        } else {
            Peer peer(mode);
            peer.Frame();
            printf("Dear ImGui %.3f ms per frame\n", FrameMs(&peer, frames));
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    // The frame comparison has its own interleaved loop; by default Google
    // Benchmark runs only the input step.
    std::string filter = benchmark::GetBenchmarkFilter();
    int compare = filter.empty() || filter == "all" || filter == ".";
    if (compare) benchmark::SetBenchmarkFilter("BM_UIUpdate|BM_HitLoop");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double update = reporter.cpu_times["BM_UIUpdate"], loop = reporter.cpu_times["BM_HitLoop"];
    if (update > 0 && loop > 0)
        printf("Input step over 5,000 nested hit rectangles, ours / plain loop (goal 3 or less): %.2f\n",
               update / loop);
    if (compare) CompareFrames(rounds, frames);
    benchmark::Shutdown();
    return 0;
}
