// The scene manager: scene slots, the load order, the build list and the
// queued and asynchronous loads.

#include "world/scene/scene_manager.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <SDL.h>

#include "core/app.h"
#include "core/crash/crash.h"
#include "core/events/events.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "world/scene/scene_build.h"
#include "world/scene/scene_template.h"
#include "world/transform/transform.h"
#include "world/world_record.h"

namespace {

// A slot is LOADING from TakeSlot until its build is activated, then LOADED.
enum SlotState : uint8_t { SLOT_FREE = 0, SLOT_LOADING = 1, SLOT_LOADED = 2 };
// Slot 0 means "no scene", both in the per-entity table and for the active slot. Slot 1 holds the
// DontDestroyOnLoad scene, and loads take slots from 2 upward.
enum { DONT_DESTROY_SLOT = 1, FIRST_SCENE_SLOT = 2 };
enum RequestKind : int32_t { REQUEST_LOAD = 0, REQUEST_UNLOAD = 2, REQUEST_DONT_DESTROY = 3, REQUEST_MOVE = 4,
                             REQUEST_ERROR = 5 };
// An operation goes queued, then reading on a thread, then building in time slices, then built and
// waiting for activation, then done. Unload operations go from queued to done inside RunUnload.
enum OperationState : int32_t { OP_FREE = 0, OP_QUEUED = 1, OP_READING = 2, OP_BUILDING = 3, OP_BUILT = 4,
                                OP_DONE = 5 };
// BUILD_STEP_OBJECTS is the budget passed to each SceneBuild_Step call, and BUILD_SLICE_SECONDS
// bounds building to about 4 ms per update.
enum { BUILD_STEP_OBJECTS = 64, PATH_BYTES = 1024, ERROR_BYTES = 256 };
constexpr double BUILD_SLICE_SECONDS = 0.004;

}  // namespace

// Each load gets a fresh handle from next_handle, so a handle kept from a scene whose slot was
// later reused no longer matches.
struct SceneSlot {
    Scene handle;
    uint8_t state;
    // build_index is -1 when the scene's path is not in the build list.
    int32_t build_index;
    char path[512];
    char name[128];
};

// A request is queued work carried out by SceneManager_Update. Which of its fields are used
// depends on kind.
struct SceneRequest {
    int32_t kind;
    int32_t mode;
    int32_t build_index;
    AsyncOperation operation;
    Scene scene;
    Entity entity;
    char message[512];
};

// state, progress and allow_activation are written under the manager mutex. The reader thread
// writes path, scene and error before it sets done, and the main thread reads them only after it
// sees done.
struct AsyncOperationSlot {
    AsyncOperation id;
    int32_t state;
    uint8_t unload;
    int32_t mode;
    int32_t build_index;
    uint8_t allow_activation;
    float progress;
    uint8_t target_slot;
    SDL_Thread* thread;
    std::atomic<int32_t> done;
    char path[PATH_BYTES];
    SceneTemplate* scene;
    char error[ERROR_BYTES];
    SceneBuild* build;
};

// order lists the slots of loaded and loading scenes in load order, and slot 1 is never in it.
// build_paths holds strdup copies that the manager frees. The mutex guards requests, operation
// state and the load queue.
struct SceneManager {
    SceneSlot slots[SCENE_SLOT_COUNT];
    uint8_t order[SCENE_SLOT_COUNT];
    int32_t order_count;
    uint8_t active;
    uint8_t building_slot;  // slot of the scene being built, 0 none
    Scene next_handle;
    std::vector<char*> build_paths;
    std::mutex mutex;
    std::vector<SceneRequest> requests;
    AsyncOperationSlot operations[SCENE_OPERATION_COUNT];
    AsyncOperation next_operation;
    // load_queue holds operation ids in request order. Only its head is advanced, so asynchronous
    // loads run one at a time.
    AsyncOperation load_queue[SCENE_OPERATION_COUNT];
    int32_t load_queue_count;
};

namespace {

SceneManager* ManagerOf(App* app) { return app && app->world ? app->world->scene_manager : nullptr; }

// snprintf truncates and terminates; null counts as empty.
void CopyText(char* target, size_t capacity, const char* text) {
    snprintf(target, capacity, "%s", text ? text : "");
}

// Folding turns a backslash into a slash and lowercases ASCII letters, so "Scenes\Level1.KSTSCENE"
// compares equal to "scenes/level1.kstscene".
char Fold(char c) {
    if (c == '\\') return '/';
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

bool TextEqual(const char* a, const char* b) {
    // Lengths are compared first because Fold never changes length, which also keeps b from being
    // read past its end.
    if (strlen(a) != strlen(b)) return false;
    for (; *a; a++, b++)
        if (Fold(*a) != Fold(*b)) return false;
    return true;
}

// File name without folders, ".kstscene" removed; "Untitled" for an empty path.
void NameOf(const char* path, char* name, size_t capacity) {
    if (!path || !*path) {
        CopyText(name, capacity, "Untitled");
        return;
    }
    const char* base = path;
    for (const char* c = path; *c; c++)
        if (*c == '/' || *c == '\\') base = c + 1;
    size_t length = strlen(base);
    const char* extension = ".kstscene";
    const size_t extension_length = strlen(extension);
    // Example: "Assets/Scenes/Level1.KSTScene" gives "Level1".
    if (length >= extension_length && TextEqual(base + length - extension_length, extension)) length -= extension_length;
    if (length >= capacity) length = capacity - 1;
    memcpy(name, base, length);
    name[length] = 0;
}

// Full paths are matched across the whole list before any name, so a path match wins over an entry
// whose name happens to equal the text. Duplicates resolve to the lowest index.
int32_t FindBuild(const SceneManager* manager, const char* text) {
    if (!text || manager->build_paths.empty()) return -1;
    for (size_t i = 0; i < manager->build_paths.size(); i++)
        if (TextEqual(text, manager->build_paths[i])) return (int32_t)i;
    char name[128];
    for (size_t i = 0; i < manager->build_paths.size(); i++) {
        NameOf(manager->build_paths[i], name, sizeof name);
        if (TextEqual(text, name)) return (int32_t)i;
    }
    return -1;
}

SceneSlot* SlotOfHandle(SceneManager* manager, Scene handle) {
    if (!handle) return nullptr;
    // The search starts at 1 because slot 0 never holds a scene. Handle 0 and freed slots never
    // match.
    for (int i = 1; i < SCENE_SLOT_COUNT; i++)
        if (manager->slots[i].state != SLOT_FREE && manager->slots[i].handle == handle) return &manager->slots[i];
    return nullptr;
}

int SlotIndex(const SceneManager* manager, const SceneSlot* slot) { return (int)(slot - manager->slots); }

AsyncOperationSlot* FindOperation(SceneManager* manager, AsyncOperation id) {
    // Id 0 never names an operation. A done operation still resolves until TakeOperation reuses
    // its slot.
    if (!id) return nullptr;
    for (AsyncOperationSlot& op : manager->operations)
        if (op.state != OP_FREE && op.id == id) return &op;
    return nullptr;
}

void Emit(App* app, const char* name, uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t payload[3] = {a, b, c};
    // The event payload is three 32-bit words.
    Event_EmitNow(app, name, payload, (int32_t)sizeof payload);
}

// A request of the given kind with every other field zero.
SceneRequest NewRequest(int32_t kind) {
    SceneRequest request;
    memset(&request, 0, sizeof request);
    request.kind = kind;
    return request;
}

// Room for one more request (caller holds the mutex): room for 16 at first,
// then doubling; 0 when the memory cannot be had (the queue stays as it was).
int RoomForRequest(SceneManager* manager) {
    std::vector<SceneRequest>& queue = manager->requests;
    // Capacity is reserved before push_back, so the push_back made under the lock cannot throw.
    if (queue.size() < queue.capacity()) return 1;
    try {
        // Example: a full queue of 16 reserves 32.
        queue.reserve(queue.empty() ? 16 : queue.size() * 2);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// 1 when queued; 0 when the queue cannot grow (the caller reports it).
int QueueRequest(SceneManager* manager, const SceneRequest& request) {
    std::lock_guard<std::mutex> lock(manager->mutex);
    if (!RoomForRequest(manager)) return 0;
    manager->requests.push_back(request);
    return 1;
}

// Queues an error message for the next update (caller holds no lock).
void QueueError(SceneManager* manager, const char* format, ...) __attribute__((format(printf, 2, 3)));
void QueueError(SceneManager* manager, const char* format, ...) {
    SceneRequest request = NewRequest(REQUEST_ERROR);
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the message to 511 characters.
    vsnprintf(request.message, sizeof request.message, format, args);
    va_end(args);
    // Without room to queue it the message is logged at once.
    if (!QueueRequest(manager, request)) KST_Log(KST_LOG_ERROR, "%s", request.message);
}

// The build index of a scene path or name; -1, with the error queued, when the
// build list does not hold it.
int32_t BuildIndexOrError(SceneManager* manager, const char* path_or_name) {
    int32_t index = FindBuild(manager, path_or_name);
    if (index < 0)
        QueueError(manager, "Scene '%s' is not in the build list (build.txt) and cannot be loaded.",
                   path_or_name ? path_or_name : "(null)");
    return index;
}

// 1 when `build_index` names a scene of the build list; 0, with the error queued, otherwise.
int CheckBuildIndex(SceneManager* manager, int32_t build_index) {
    if (build_index >= 0 && build_index < (int32_t)manager->build_paths.size()) return 1;
    QueueError(manager, "Cannot load scene: invalid scene build index %d (see the scene lines of build.txt)",
               build_index);
    return 0;
}

void SetActive(App* app, SceneManager* manager, uint8_t slot) {
    // Setting the slot that is already active emits no event. The previous handle is 0 when there
    // was no live active scene.
    if (manager->active == slot) return;
    Scene previous = manager->active && manager->slots[manager->active].state != SLOT_FREE
                         ? manager->slots[manager->active].handle
                         : 0;
    manager->active = slot;
    Scene current = manager->slots[slot].state != SLOT_FREE ? manager->slots[slot].handle : 0;
    Emit(app, "ActiveSceneChanged", current, previous, 0);
}

void RemoveFromOrder(SceneManager* manager, uint8_t slot) {
    for (int32_t i = 0; i < manager->order_count; i++) {
        if (manager->order[i] != slot) continue;
        // The memmove shifts the tail left by one; only the first occurrence of the slot is
        // removed.
        memmove(&manager->order[i], &manager->order[i + 1], (size_t)(manager->order_count - i - 1));
        manager->order_count--;
        return;
    }
}

void UnloadSlot(App* app, SceneManager* manager, uint8_t slot) {
    World* world = app->world;
    // Only roots of the slot are destroyed directly. A later pass catches any entity of the slot
    // that became a root after an earlier destroy, and the loop ends at the first pass that
    // destroys nothing, or after 16 passes.
    for (int pass = 0; pass < 16; pass++) {
        int destroyed = 0;
        uint32_t end = Entity_IndexEnd(app);
        // The scan is bounded by both the entity index end and the capacity of scene_slots.
        for (uint32_t i = 0; i < end && i < world->slot_capacity; i++) {
            Entity entity = Entity_AtIndex(app, i);
            if (!entity || world->scene_slots[i] != slot || Transform_GetParent(app, entity)) continue;
            Entity_Destroy(app, entity);
            destroyed++;
        }
        if (!destroyed) break;
    }
    SceneSlot& record = manager->slots[slot];
    Scene handle = record.handle;
    record.state = SLOT_FREE;
    RemoveFromOrder(manager, slot);
    // The new active scene is the first loaded slot in load order, or 0 when there is none. The
    // event carries the new handle, then the old one.
    if (manager->active == slot) {
        manager->active = 0;
        for (int32_t i = 0; i < manager->order_count; i++)
            if (manager->slots[manager->order[i]].state == SLOT_LOADED) {
                manager->active = manager->order[i];
                break;
            }
        Emit(app, "ActiveSceneChanged", manager->active ? manager->slots[manager->active].handle : 0, handle, 0);
    }
    Emit(app, "SceneUnloaded", handle, 0, 0);
}

void UnloadAllLoaded(App* app, SceneManager* manager, uint8_t keep) {
    // The loop walks backwards because UnloadSlot shortens order. The bound check guards against
    // an order that has shrunk, loading slots are skipped, and slot 1 is never in order, so it
    // survives.
    for (int32_t i = manager->order_count - 1; i >= 0; i--) {
        if (i >= manager->order_count) continue;
        uint8_t slot = manager->order[i];
        if (slot != keep && manager->slots[slot].state == SLOT_LOADED) UnloadSlot(app, manager, slot);
    }
}

// A free slot from 2 to 63 made ready for a scene being loaded; 0 when none.
uint8_t TakeSlot(SceneManager* manager, const char* path, int32_t build_index) {
    // The slot is appended to order while it is still loading, so it already shows in SceneCount
    // and GetSceneAt during its build.
    for (int i = FIRST_SCENE_SLOT; i < SCENE_SLOT_COUNT; i++) {
        SceneSlot& slot = manager->slots[i];
        if (slot.state != SLOT_FREE) continue;
        memset(&slot, 0, sizeof slot);
        slot.handle = manager->next_handle++;
        slot.build_index = build_index;
        slot.state = SLOT_LOADING;
        CopyText(slot.path, sizeof slot.path, path);
        NameOf(path, slot.name, sizeof slot.name);
        manager->order[manager->order_count++] = (uint8_t)i;
        return (uint8_t)i;
    }
    return 0;
}

// Returns the template's object count, or -1 with error filled. building_slot is set around the
// build so that entities it creates land in the new slot through SceneManager_SlotForNew.
int LoadSceneNow(App* app, SceneManager* manager, const char* path, int32_t build_index, int32_t mode, char* error,
                 int error_size) {
    char full[PATH_BYTES];
    Scene_FullPath(app, path, full, sizeof full);
    char* text = static_cast<char*>(KST_LoadFile(full, nullptr));
    if (!text) {
        snprintf(error, (size_t)error_size, "dosya acilamadi: %s", full);
        return -1;
    }
    SceneTemplate* scene = SceneTemplate_Parse(app, text, SCENE_TEMPLATE_SCENE, error, error_size);
    if (!scene) return -1;
    const bool single = mode == LOAD_SCENE_Single;
    // In single mode every loaded scene is unloaded before the new slot is taken, which frees
    // slots for it.
    if (single) UnloadAllLoaded(app, manager, 0);
    uint8_t slot = TakeSlot(manager, path, build_index);
    if (!slot) {
        SceneTemplate_Free(scene);
        snprintf(error, (size_t)error_size, "ayni anda en fazla %d sahne yuklenebilir", SCENE_MAX_LOADED);
        return -1;
    }
    manager->building_slot = slot;
    SceneTemplate_Build(app, scene, 0, nullptr, nullptr);
    manager->building_slot = 0;
    int32_t count = scene->object_count;
    SceneTemplate_Free(scene);
    manager->slots[slot].state = SLOT_LOADED;
    // The new scene becomes active in single mode, or when no live scene is active.
    if (single || !manager->active || manager->slots[manager->active].state == SLOT_FREE) SetActive(app, manager, slot);
    Emit(app, "SceneLoaded", manager->slots[slot].handle, 0, (uint32_t)mode);
    return count;
}

bool IsRoot(App* app, Entity entity) { return Transform_GetParent(app, entity) == 0; }

void MoveSubtree(App* app, Entity entity, uint8_t slot) {
    // The whole subtree of the entity takes the new slot.
    World_SetSubtreeScene(app->world, Entity_SlotOf(entity), slot);
}

void DontDestroyNow(App* app, Entity entity) {
    // Dead entities are ignored without a message.
    if (!Entity_IsAlive(app, entity)) return;
    if (!IsRoot(app, entity)) {
        KST_Log(KST_LOG_WARNING, "DontDestroyOnLoad only works for root entities. (%s)", Entity_GetName(app, entity));
        return;
    }
    MoveSubtree(app, entity, DONT_DESTROY_SLOT);
}

// Returns 1 only when the entity moved. The DontDestroyOnLoad slot and scenes still loading are
// refused as targets.
int MoveNow(App* app, SceneManager* manager, Entity entity, Scene handle) {
    if (!handle || !Entity_IsAlive(app, entity)) return 0;
    SceneSlot* slot = SlotOfHandle(manager, handle);
    if (!slot || slot->state != SLOT_LOADED || SlotIndex(manager, slot) == DONT_DESTROY_SLOT) return 0;
    if (!IsRoot(app, entity)) {
        KST_Log(KST_LOG_WARNING, "MoveEntityToScene: entity is not a root in a scene (%s)", Entity_GetName(app, entity));
        return 0;
    }
    MoveSubtree(app, entity, (uint8_t)SlotIndex(manager, slot));
    return 1;
}

// Runs on the reader thread and touches only op->path, error and scene. It uses
// SceneTemplate_ParseText, which takes no App.
int ReadThread(void* data) {
    AsyncOperationSlot* op = static_cast<AsyncOperationSlot*>(data);
    KST_Crash_PrepareThread();
    char* text = static_cast<char*>(KST_LoadFile(op->path, nullptr));
    if (!text) {
        // The precision keeps the prefix and path within the error buffer: at most 236 characters
        // of path.
        snprintf(op->error, sizeof op->error, "dosya acilamadi: %.*s", (int)sizeof op->error - 20, op->path);
    } else {
        op->scene = SceneTemplate_ParseText(text, SCENE_TEMPLATE_SCENE, op->error, (int)sizeof op->error);
    }
    // done is stored last, so when the main thread sees it, scene or error is complete.
    op->done.store(1);
    return 0;
}

// Takes an operation slot (a free one, else the first done one); null when none. Caller holds the mutex.
AsyncOperationSlot* TakeOperation(SceneManager* manager) {
    AsyncOperationSlot* chosen = nullptr;
    for (AsyncOperationSlot& op : manager->operations)
        if (op.state == OP_FREE) {
            chosen = &op;
            break;
        }
    if (!chosen)
        for (AsyncOperationSlot& op : manager->operations)
            if (op.state == OP_DONE) {
                chosen = &op;
                break;
            }
    if (!chosen) return nullptr;
    AsyncOperation id = manager->next_operation++;
    // If the counter wraps to 0, this call fails; the next call gets id 1.
    if (id == 0) return nullptr;
    chosen->id = id;
    chosen->state = OP_QUEUED;
    chosen->unload = 0;
    chosen->mode = 0;
    chosen->build_index = -1;
    chosen->allow_activation = 1;
    chosen->progress = 0.0f;
    chosen->target_slot = 0;
    chosen->thread = nullptr;
    chosen->done.store(0);
    chosen->path[0] = 0;
    chosen->scene = nullptr;
    chosen->error[0] = 0;
    chosen->build = nullptr;
    return chosen;
}

// Caller holds the mutex.
void FinishOperation(SceneManager* manager, AsyncOperationSlot* op) {
    op->state = OP_DONE;
    op->progress = 1.0f;
    // The head of the queue is removed only when it is this operation. Unload operations are never
    // queued, so finishing them leaves the queue as it was.
    if (manager->load_queue_count > 0 && manager->load_queue[0] == op->id) {
        memmove(&manager->load_queue[0], &manager->load_queue[1],
                sizeof(AsyncOperation) * (size_t)(manager->load_queue_count - 1));
        manager->load_queue_count--;
    }
}

void Finish(SceneManager* manager, AsyncOperationSlot* op) {
    std::lock_guard<std::mutex> lock(manager->mutex);
    FinishOperation(manager, op);
}

void SetState(SceneManager* manager, AsyncOperationSlot* op, int32_t state, float progress) {
    // The lock is taken because other threads read state and progress through the AsyncOperation_
    // functions.
    std::lock_guard<std::mutex> lock(manager->mutex);
    op->state = state;
    op->progress = progress;
}

void AbortAsync(SceneManager* manager) {
    for (AsyncOperationSlot& op : manager->operations) {
        // The reader thread is waited for before the template it writes is freed. Builds are freed
        // without destroying the entities they made.
        if (op.thread) {
            SDL_WaitThread(op.thread, nullptr);
            op.thread = nullptr;
        }
        SceneBuild_Free(op.build);
        op.build = nullptr;
        SceneTemplate_Free(op.scene);
        op.scene = nullptr;
        std::lock_guard<std::mutex> lock(manager->mutex);
        if (op.state != OP_FREE) {
            op.state = OP_DONE;
            op.progress = 1.0f;
        }
    }
    std::lock_guard<std::mutex> lock(manager->mutex);
    // Every live operation is now done, so the whole queue is dropped.
    manager->load_queue_count = 0;
}

void RunUnload(App* app, SceneManager* manager, const SceneRequest& request) {
    AsyncOperationSlot* op;
    {
        std::lock_guard<std::mutex> lock(manager->mutex);
        op = FindOperation(manager, request.operation);
    }
    SceneSlot* slot = SlotOfHandle(manager, request.scene);
    // Unknown handles and the DontDestroyOnLoad scene are refused. A slot that is still loading is
    // neither unloaded nor reported.
    if (!slot || SlotIndex(manager, slot) == DONT_DESTROY_SLOT) {
        KST_Log(KST_LOG_ERROR, "UnloadSceneAsync: sahne gecersiz ya da yuklu degil");
    } else if (slot->state == SLOT_LOADED) {
        int32_t loaded = 0;
        for (int32_t i = 0; i < manager->order_count; i++)
            if (manager->slots[manager->order[i]].state == SLOT_LOADED) loaded++;
        // The last loaded scene is kept, so at least one scene stays loaded.
        if (loaded <= 1)
            KST_Log(KST_LOG_ERROR,
                    "Son yuklu sahne %s bosaltilamaz; baska bir sahneyi SceneManager_LoadScene(..., LOAD_SCENE_Single) "
                    "ile yukleyin.",
                    slot->name);
        else
            UnloadSlot(app, manager, (uint8_t)SlotIndex(manager, slot));
    }
    // The operation is finished on every path, so the caller sees it done even after an error.
    if (op) Finish(manager, op);
}

void RunRequests(App* app, SceneManager* manager) {
    std::vector<SceneRequest> requests;
    {
        std::lock_guard<std::mutex> lock(manager->mutex);
        // Swapping the queue out under the lock lets requests queued while these run wait for the
        // next update.
        requests.swap(manager->requests);
    }
    // DontDestroyOnLoad and move requests run before any load, so an entity marked in the same
    // frame is already in slot 1 when a single-mode load unloads the other scenes.
    for (const SceneRequest& request : requests) {
        if (request.kind == REQUEST_DONT_DESTROY) DontDestroyNow(app, request.entity);
        if (request.kind == REQUEST_MOVE) MoveNow(app, manager, request.entity, request.scene);
    }
    for (const SceneRequest& request : requests) {
        if (request.kind == REQUEST_ERROR) {
            KST_Log(KST_LOG_ERROR, "%s", request.message);
        } else if (request.kind == REQUEST_LOAD) {
            // The index is checked again because SceneManager_SetBuildScenes may have replaced the
            // list since the request was queued.
            if (request.build_index < 0 || request.build_index >= (int32_t)manager->build_paths.size()) continue;
            const char* path = manager->build_paths[(size_t)request.build_index];
            char error[512] = "";
            if (LoadSceneNow(app, manager, path, request.build_index, request.mode, error, sizeof error) < 0)
                KST_Log(KST_LOG_ERROR, "LoadScene: %s yuklenemedi: %s", path, error);
        } else if (request.kind == REQUEST_UNLOAD) {
            RunUnload(app, manager, request);
        }
    }
}

// Advances the load at the head of the load queue.
void RunAsyncLoad(App* app, SceneManager* manager) {
    AsyncOperationSlot* op;
    {
        std::lock_guard<std::mutex> lock(manager->mutex);
        if (manager->load_queue_count == 0) return;
        op = FindOperation(manager, manager->load_queue[0]);
    }
    if (!op) return;

    if (op->state == OP_QUEUED) {
        int32_t index = op->build_index;
        bool found = index >= 0 && index < (int32_t)manager->build_paths.size();
        // Scene_FullPath returns 0 when the path does not fit op->path.
        if (found) found = Scene_FullPath(app, manager->build_paths[(size_t)index], op->path, sizeof op->path) != 0;
        if (!found) {
            KST_Log(KST_LOG_ERROR, "LoadSceneAsync: sahne bulunamadi (build index %d)", index);
            Finish(manager, op);
            return;
        }
        op->done.store(0);
        op->thread = SDL_CreateThread(ReadThread, "KST_SceneRead", op);
        // Without a thread the file is read right here. done is already set by then, so the next
        // update moves on.
        if (!op->thread) ReadThread(op);
        // Progress goes 0.05 while reading, 0.1 to 0.9 while building, 0.9 once built, and 1 when
        // done.
        SetState(manager, op, OP_READING, 0.05f);
        return;
    }

    if (op->state == OP_READING) {
        if (!op->done.load()) return;
        if (op->thread) {
            SDL_WaitThread(op->thread, nullptr);
            op->thread = nullptr;
        }
        const char* path = manager->build_paths[(size_t)op->build_index];
        if (!op->scene) {
            KST_Log(KST_LOG_ERROR, "LoadSceneAsync: %s okunamadi: %s", path, op->error);
            Finish(manager, op);
            return;
        }
        // Assets are resolved on the main thread, after the read.
        SceneTemplate_LoadAssets(app, op->scene);
        // The slot is taken only once the file has parsed, so a failed read never holds a slot.
        uint8_t slot = TakeSlot(manager, path, op->build_index);
        if (!slot) {
            op->target_slot = 0;
            KST_Log(KST_LOG_ERROR, "LoadSceneAsync: ayni anda en fazla %d sahne yuklenebilir", SCENE_MAX_LOADED);
            SceneTemplate_Free(op->scene);
            op->scene = nullptr;
            Finish(manager, op);
            return;
        }
        op->target_slot = slot;
        op->build = SceneBuild_Begin(app, op->scene, 0, nullptr, nullptr);
        SetState(manager, op, OP_BUILDING, 0.1f);
    }

    if (op->state == OP_BUILDING) {
        const uint64_t start = SDL_GetPerformanceCounter();
        const double frequency = (double)SDL_GetPerformanceFrequency();
        // building_slot is set for the slice so entities created by the steps land in the target
        // slot. It is reset before every return.
        manager->building_slot = op->target_slot;
        for (;;) {
            double elapsed = (double)(SDL_GetPerformanceCounter() - start) / frequency;
            if (elapsed >= BUILD_SLICE_SECONDS) {
                manager->building_slot = 0;
                // Example: a build half done reports 0.1 + 0.8 * 0.5 = 0.5.
                SetState(manager, op, OP_BUILDING, 0.1f + 0.8f * SceneBuild_Progress(op->build));
                return;
            }
            if (SceneBuild_Step(app, op->build, BUILD_STEP_OBJECTS)) break;
        }
        manager->building_slot = 0;
        SetState(manager, op, OP_BUILT, 0.9f);
    }

    if (op->state == OP_BUILT) {
        {
            std::lock_guard<std::mutex> lock(manager->mutex);
            // While activation is not allowed, the operation stays built and is retried each
            // update. It also stays at the head of the queue, so later loads wait behind it.
            if (!op->allow_activation) return;
        }
        const bool single = op->mode == LOAD_SCENE_Single;
        // Single mode unloads every other loaded scene just before the new one is activated.
        if (single) UnloadAllLoaded(app, manager, op->target_slot);
        // SceneBuild_Activate frees the build, so the pointer is cleared.
        SceneBuild_Activate(app, op->build);
        op->build = nullptr;
        SceneTemplate_Free(op->scene);
        op->scene = nullptr;
        SceneSlot& slot = manager->slots[op->target_slot];
        slot.state = SLOT_LOADED;
        if (single || !manager->active || manager->slots[manager->active].state == SLOT_FREE)
            SetActive(app, manager, op->target_slot);
        Emit(app, "SceneLoaded", slot.handle, 0, (uint32_t)op->mode);
        Finish(manager, op);
    }
}

}  // namespace

SceneManager* SceneManager_Create() {
    SceneManager* manager = new (std::nothrow) SceneManager();
    if (!manager) return nullptr;
    // Slot 1 is loaded with handle 1 but is never placed in order, so it is not counted as a scene
    // and single-mode loads never unload it.
    SceneSlot& keep = manager->slots[DONT_DESTROY_SLOT];
    keep.handle = 1;
    keep.state = SLOT_LOADED;
    keep.build_index = -1;
    CopyText(keep.name, sizeof keep.name, "DontDestroyOnLoad");
    SceneSlot& untitled = manager->slots[FIRST_SCENE_SLOT];
    untitled.handle = 2;
    untitled.state = SLOT_LOADED;
    untitled.build_index = -1;
    // An empty path names the first scene "Untitled".
    NameOf("", untitled.name, sizeof untitled.name);
    manager->order[0] = FIRST_SCENE_SLOT;
    manager->order_count = 1;
    manager->active = FIRST_SCENE_SLOT;
    // Handles 1 and 2 are taken here, so new scenes start at 3. Operation ids start at 1 because 0
    // means none.
    manager->next_handle = 3;
    manager->next_operation = 1;
    return manager;
}

void SceneManager_Free(App* app) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return;
    // Reader threads are waited for before the manager they write into is deleted.
    AbortAsync(manager);
    for (char* path : manager->build_paths) free(path);
    delete manager;
    app->world->scene_manager = nullptr;
}

uint8_t SceneManager_SlotForNew(World* world) {
    SceneManager* manager = world ? world->scene_manager : nullptr;
    if (!manager) return 0;
    // New entities join the scene being built, otherwise the active scene; the result is 0 without
    // a manager.
    return manager->building_slot ? manager->building_slot : manager->active;
}

void SceneManager_SetBuildScenes(App* app, const char* const* scenes, int count) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return;
    for (char* path : manager->build_paths) free(path);
    manager->build_paths.clear();
    // A null array gives an empty list. An allocation failure stops the copy and keeps the entries
    // already added.
    for (int i = 0; i < count && scenes; i++) {
        char* copy = strdup(scenes[i] ? scenes[i] : "");
        if (!copy) break;
        try {
            manager->build_paths.push_back(copy);
        } catch (const std::bad_alloc&) {
            free(copy);
            break;
        }
    }
    for (int i = FIRST_SCENE_SLOT; i < SCENE_SLOT_COUNT; i++)
        if (manager->slots[i].state != SLOT_FREE) manager->slots[i].build_index = FindBuild(manager, manager->slots[i].path);
}

int32_t SceneManager_BuildSceneCount(App* app) {
    SceneManager* manager = ManagerOf(app);
    return manager ? (int32_t)manager->build_paths.size() : 0;
}

const char* SceneManager_BuildScenePath(App* app, int32_t index) {
    SceneManager* manager = ManagerOf(app);
    if (!manager || index < 0 || index >= (int32_t)manager->build_paths.size()) return nullptr;
    return manager->build_paths[(size_t)index];
}

int32_t SceneManager_BuildIndexOf(App* app, const char* path_or_name) {
    SceneManager* manager = ManagerOf(app);
    return manager ? FindBuild(manager, path_or_name) : -1;
}

// The load is only queued; SceneManager_Update runs it. Returns 1 when queued.
int SceneManager_LoadSceneIndex(App* app, int32_t build_index, int32_t mode) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 0;
    if (!CheckBuildIndex(manager, build_index)) return 0;
    SceneRequest request = NewRequest(REQUEST_LOAD);
    request.mode = mode;
    request.build_index = build_index;
    if (QueueRequest(manager, request)) return 1;
    KST_Log(KST_LOG_ERROR, "LoadScene: %s yuklenemedi: bellek yetersiz", manager->build_paths[(size_t)build_index]);
    return 0;
}

int SceneManager_LoadScene(App* app, const char* path_or_name, int32_t mode) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 0;
    int32_t index = BuildIndexOrError(manager, path_or_name);
    if (index < 0) return 0;
    return SceneManager_LoadSceneIndex(app, index, mode);
}

// Returns the operation id, or 0 when the index is invalid or no operation slot is free; both
// cases queue an error.
AsyncOperation SceneManager_LoadSceneIndexAsync(App* app, int32_t build_index, int32_t mode) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 0;
    if (!CheckBuildIndex(manager, build_index)) return 0;
    AsyncOperation id = 0;
    {
        std::lock_guard<std::mutex> lock(manager->mutex);
        AsyncOperationSlot* op = TakeOperation(manager);
        if (op) {
            op->mode = mode;
            op->build_index = build_index;
            manager->load_queue[manager->load_queue_count++] = op->id;
            id = op->id;
        }
    }
    if (!id) QueueError(manager, "LoadSceneAsync: ayni anda cok fazla is (%s)", "64");
    return id;
}

AsyncOperation SceneManager_LoadSceneAsync(App* app, const char* path_or_name, int32_t mode) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 0;
    int32_t index = BuildIndexOrError(manager, path_or_name);
    if (index < 0) return 0;
    return SceneManager_LoadSceneIndexAsync(app, index, mode);
}

AsyncOperation SceneManager_UnloadSceneAsync(App* app, Scene scene) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 0;
    {
        std::lock_guard<std::mutex> lock(manager->mutex);
        // The request's room first: the operation is taken only when it can be queued.
        if (RoomForRequest(manager)) {
            AsyncOperationSlot* op = TakeOperation(manager);
            // With no operation slot available, 0 is returned and nothing is queued.
            if (!op) return 0;
            op->unload = 1;
            SceneRequest request = NewRequest(REQUEST_UNLOAD);
            request.operation = op->id;
            request.scene = scene;
            manager->requests.push_back(request);
            return op->id;
        }
    }
    KST_Log(KST_LOG_ERROR, "UnloadSceneAsync: bellek yetersiz");
    return 0;
}

float AsyncOperation_Progress(App* app, AsyncOperation id) {
    SceneManager* manager = ManagerOf(app);
    // Without a manager, or for an unknown or reused id, progress reads 1.0 and the operation
    // counts as done.
    if (!manager) return 1.0f;
    std::lock_guard<std::mutex> lock(manager->mutex);
    AsyncOperationSlot* op = FindOperation(manager, id);
    return op ? op->progress : 1.0f;
}

int AsyncOperation_IsDone(App* app, AsyncOperation id) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 1;
    std::lock_guard<std::mutex> lock(manager->mutex);
    AsyncOperationSlot* op = FindOperation(manager, id);
    return op ? op->state == OP_DONE : 1;
}

void AsyncOperation_SetAllowSceneActivation(App* app, AsyncOperation id, int allow) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return;
    std::lock_guard<std::mutex> lock(manager->mutex);
    if (AsyncOperationSlot* op = FindOperation(manager, id)) op->allow_activation = allow ? 1 : 0;
}

int AsyncOperation_GetAllowSceneActivation(App* app, AsyncOperation id) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 1;
    std::lock_guard<std::mutex> lock(manager->mutex);
    AsyncOperationSlot* op = FindOperation(manager, id);
    return op ? op->allow_activation : 1;
}

Scene AsyncOperation_Scene(App* app, AsyncOperation id) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 0;
    AsyncOperationSlot* op = FindOperation(manager, id);
    // Only a load that has taken its slot reports a scene; unload operations report 0.
    if (!op || op->unload || !op->target_slot) return 0;
    const SceneSlot& slot = manager->slots[op->target_slot];
    return slot.state != SLOT_FREE ? slot.handle : 0;
}

Scene Entity_GetScene(App* app, Entity entity) {
    SceneManager* manager = ManagerOf(app);
    if (!manager || !Entity_IsAlive(app, entity)) return 0;
    // The scene is read from the entity's slot in the per-entity scene table.
    uint8_t slot = app->world->scene_slots[Entity_SlotOf(entity)];
    if (slot == 0 || slot >= SCENE_SLOT_COUNT || manager->slots[slot].state == SLOT_FREE) return 0;
    return manager->slots[slot].handle;
}

void Entity_DontDestroyOnLoad(App* app, Entity entity) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return;
    // During a phase the request is queued for the next update; otherwise it runs at once.
    if (app->world->in_phase) {
        SceneRequest request = NewRequest(REQUEST_DONT_DESTROY);
        request.entity = entity;
        if (!QueueRequest(manager, request)) KST_Log(KST_LOG_ERROR, "DontDestroyOnLoad: bellek yetersiz");
        return;
    }
    DontDestroyNow(app, entity);
}

int SceneManager_MoveEntityToScene(App* app, Entity entity, Scene scene) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 0;
    if (app->world->in_phase) {
        SceneRequest request = NewRequest(REQUEST_MOVE);
        request.entity = entity;
        request.scene = scene;
        if (QueueRequest(manager, request)) return 1;
        KST_Log(KST_LOG_ERROR, "MoveEntityToScene: bellek yetersiz");
        return 0;
    }
    return MoveNow(app, manager, entity, scene);
}

int32_t SceneManager_SceneCount(App* app) {
    SceneManager* manager = ManagerOf(app);
    return manager ? manager->order_count : 0;
}

Scene SceneManager_GetSceneAt(App* app, int32_t position) {
    SceneManager* manager = ManagerOf(app);
    if (!manager || position < 0 || position >= manager->order_count) return 0;
    // position counts in load order, loading scenes included.
    return manager->slots[manager->order[position]].handle;
}

Scene SceneManager_GetActiveScene(App* app) {
    SceneManager* manager = ManagerOf(app);
    if (!manager || !manager->active || manager->slots[manager->active].state == SLOT_FREE) return 0;
    return manager->slots[manager->active].handle;
}

int SceneManager_SetActiveScene(App* app, Scene scene) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 0;
    SceneSlot* slot = SlotOfHandle(manager, scene);
    // The DontDestroyOnLoad scene and scenes still loading cannot become active.
    if (!slot || slot->state != SLOT_LOADED || SlotIndex(manager, slot) == DONT_DESTROY_SLOT) return 0;
    SetActive(app, manager, (uint8_t)SlotIndex(manager, slot));
    return 1;
}

Scene SceneManager_GetSceneByName(App* app, const char* name_or_path) {
    SceneManager* manager = ManagerOf(app);
    if (!manager || !name_or_path) return 0;
    // Returns the first scene in load order whose name or path matches, with case and slashes
    // folded. The DontDestroyOnLoad scene is not in order, so it is never found here.
    for (int32_t i = 0; i < manager->order_count; i++) {
        const SceneSlot& slot = manager->slots[manager->order[i]];
        if (TextEqual(name_or_path, slot.name) || TextEqual(name_or_path, slot.path)) return slot.handle;
    }
    return 0;
}

// The DontDestroyOnLoad scene always has handle 1 while a manager exists.
Scene SceneManager_DontDestroyOnLoadScene(App* app) { return ManagerOf(app) ? 1 : 0; }

int Scene_IsValid(App* app, Scene scene) {
    SceneManager* manager = ManagerOf(app);
    // Valid also covers scenes still loading and the DontDestroyOnLoad scene.
    return manager && SlotOfHandle(manager, scene) != nullptr;
}

int Scene_IsLoaded(App* app, Scene scene) {
    SceneManager* manager = ManagerOf(app);
    SceneSlot* slot = manager ? SlotOfHandle(manager, scene) : nullptr;
    return slot && slot->state == SLOT_LOADED;
}

const char* Scene_Name(App* app, Scene scene) {
    SceneManager* manager = ManagerOf(app);
    SceneSlot* slot = manager ? SlotOfHandle(manager, scene) : nullptr;
    return slot ? slot->name : "";
}

const char* Scene_Path(App* app, Scene scene) {
    SceneManager* manager = ManagerOf(app);
    SceneSlot* slot = manager ? SlotOfHandle(manager, scene) : nullptr;
    return slot ? slot->path : "";
}

int32_t Scene_BuildIndex(App* app, Scene scene) {
    SceneManager* manager = ManagerOf(app);
    SceneSlot* slot = manager ? SlotOfHandle(manager, scene) : nullptr;
    return slot ? slot->build_index : -1;
}

// The number found, or with an array the smaller of that and the capacity.
int32_t Scene_GetRoots(App* app, Scene scene, Entity* roots, int32_t capacity) {
    SceneManager* manager = ManagerOf(app);
    SceneSlot* slot = manager ? SlotOfHandle(manager, scene) : nullptr;
    if (!slot) return 0;
    const uint8_t index = (uint8_t)SlotIndex(manager, slot);
    int32_t found = 0;
    uint32_t end = Entity_IndexEnd(app);
    for (uint32_t i = 0; i < end; i++) {
        Entity entity = Entity_AtIndex(app, i);
        if (!entity || app->world->scene_slots[i] != index || !IsRoot(app, entity)) continue;
        if (roots && found < capacity) roots[found] = entity;
        found++;
    }
    // Example: with 5 roots and capacity 3, three are stored and 3 is returned; with roots null, 5
    // is returned.
    return roots ? (found < capacity ? found : (capacity > 0 ? capacity : 0)) : found;
}

int32_t Scene_RootCount(App* app, Scene scene) { return Scene_GetRoots(app, scene, nullptr, 0); }

int SceneManager_LoadStart(App* app, const char* scene, char* error, int error_size) {
    char local[512];
    // A local buffer stands in when the caller gives none, so messages always have somewhere to
    // go.
    if (!error || error_size <= 0) {
        error = local;
        error_size = (int)sizeof local;
    }
    error[0] = 0;
    SceneManager* manager = ManagerOf(app);
    if (!manager || !scene) {
        snprintf(error, (size_t)error_size, "dunya yok");
        return -1;
    }
    // A synchronous single-mode load. The build index is -1 when the path is not in the build
    // list.
    return LoadSceneNow(app, manager, scene, FindBuild(manager, scene), LOAD_SCENE_Single, error, error_size);
}

Scene SceneManager_ResetToScene(App* app, const char* path) {
    SceneManager* manager = ManagerOf(app);
    if (!manager) return 0;
    // Pending loads and requests are dropped first, then every scene slot is freed without
    // destroying entities or emitting events.
    AbortAsync(manager);
    {
        std::lock_guard<std::mutex> lock(manager->mutex);
        manager->requests.clear();
    }
    for (int i = FIRST_SCENE_SLOT; i < SCENE_SLOT_COUNT; i++) manager->slots[i].state = SLOT_FREE;
    manager->order_count = 0;
    SceneSlot& slot = manager->slots[FIRST_SCENE_SLOT];
    memset(&slot, 0, sizeof slot);
    slot.handle = manager->next_handle++;
    slot.build_index = FindBuild(manager, path);
    slot.state = SLOT_LOADED;
    CopyText(slot.path, sizeof slot.path, path);
    NameOf(path, slot.name, sizeof slot.name);
    manager->order[0] = FIRST_SCENE_SLOT;
    manager->order_count = 1;
    manager->active = FIRST_SCENE_SLOT;
    World* world = app->world;
    uint32_t end = Entity_IndexEnd(app);
    // Every live entity moves to the new scene, including those in the DontDestroyOnLoad slot.
    for (uint32_t i = 0; i < end; i++)
        if (Entity_AtIndex(app, i)) world->scene_slots[i] = FIRST_SCENE_SLOT;
    return slot.handle;
}

void SceneManager_Update(App* app) {
    SceneManager* manager = ManagerOf(app);
    // Nothing runs during a phase. Queued requests run before the async stage, so a load queued
    // this frame happens before an asynchronous load advances.
    if (!manager || app->world->in_phase) return;
    RunRequests(app, manager);
    RunAsyncLoad(app, manager);
}
