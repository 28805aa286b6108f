// Crash reporter for Linux. Everything reachable from the signal handler uses
// static buffers and plain system calls: no heap, no stdio.

#include "core/crash/crash.h"

#define UNW_LOCAL_ONLY
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <libunwind.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Fixed sizes for every buffer the signal handler uses. The first RECORDED_FRAMES frames are kept
// in full and the last TAIL_FRAMES in a ring, and the walk never takes more than MAX_WALK steps.
enum : size_t {
    PATH_CAPACITY = 1024,
    TITLE_CAPACITY = 192,
    RING_SIZE = 16384,
    OUT_CAPACITY = 65536,
    NAME_CAPACITY = 512,
    RECORDED_FRAMES = 48,
    TAIL_FRAMES = 8,
    MAX_WALK = 200000,
    MAX_BASES = 16,
    MAX_MODULES = 512,
    STACK_GUARANTEE = 32768,
    ALT_STACK_SIZE = 65536,  // the guarantee plus room for the unwinder itself
};

// Every one of these signals gets the same handler. SIGABRT gets its own fixed exception text
// instead of a decoded one.
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
// These must match the line starts that Report writes, because KST_Crash_TakePrevious searches for
// them to build its summary.
const char* const kSummaryPrefixes[] = {"Zaman: ", "Istisna: ", "Yer: "};
const char kAbortMessage[] =
    "abort (SIGABRT): program kendini durdurdu (assert, std::terminate ya da abort)";

struct Module {
    uintptr_t bias;   // load bias: runtime address - ELF virtual address
    uintptr_t base;   // lowest loaded address
    uintptr_t end;    // one past the highest loaded address
    const char* path; // never empty (the executable's is resolved)
};

// Process-wide state.
std::atomic<int> g_installed{0};
// The thread that installed the handler; its frames are marked as the main thread in the report.
pid_t g_main_thread;
char g_path[PATH_CAPACITY];
char g_app[TITLE_CAPACITY];
char g_exe_path[PATH_CAPACITY];
long g_utc_offset;  // seconds east of UTC, taken at install (localtime is not signal-safe)
// The thread id of the one thread allowed to write the report. It stays 0 until the first crash.
std::atomic<pid_t> g_writer{0};
// Set once the report is finished, which releases any other crashing threads that are waiting.
std::atomic<int> g_done{0};

// Log ring.
char g_ring[RING_SIZE];
// Both counters grow without bound, and ring positions are these values modulo RING_SIZE.
// `reserved` moves before a write's bytes land and `written` moves after, so a gap between them
// marks a write still in progress.
std::atomic<uint64_t> g_ring_reserved{0};
std::atomic<uint64_t> g_ring_written{0};
// Only writers take this lock. The handler reads the ring without it, which is why the log section
// compares the two counters.
std::mutex g_ring_lock;

// Walk and formatting state.
uintptr_t g_pcs[RECORDED_FRAMES];
// Holds the pc of walk step i at slot i % TAIL_FRAMES, so after the walk it keeps the last
// TAIL_FRAMES frames.
uintptr_t g_tail[TAIL_FRAMES];
// The number of frames walked, which may be larger than both arrays.
size_t g_walked;
bool g_walk_cut;
char g_out[OUT_CAPACITY];
size_t g_out_used;
// The name found by the last FrameSymbol call. Each lookup overwrites it, so it must be printed
// before the next one.
char g_name[NAME_CAPACITY];
// The modules that appeared in stack lines, kept for the module list. Each base appears once.
uintptr_t g_bases[MAX_BASES];
const char* g_base_paths[MAX_BASES];
int g_base_count;
Module g_modules[MAX_MODULES];
int g_module_count;
// A snapshot of the log ring taken by the handler, so the text stays still while it is trimmed and
// printed.
char g_ring_copy[RING_SIZE];

// Per-thread stack bounds and the alternate signal stack this module made.
struct ThreadGuard {
    // Set only when this module mapped the stack itself, which lets the destructor tell its own
    // stack apart from one installed by someone else.
    void* alt_stack = nullptr;
    uintptr_t stack_low = 0;
    uintptr_t stack_high = 0;
    ~ThreadGuard();
};
// Thread-local, so each thread's destructor runs at that thread's exit and removes that thread's
// own alternate stack.
thread_local ThreadGuard t_guard;

ThreadGuard::~ThreadGuard() {
    if (!alt_stack) return;
    stack_t current;
    // Disables and unmaps the stack only while it is still the installed one. Otherwise it just
    // forgets the pointer.
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == alt_stack) {
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(alt_stack, ALT_STACK_SIZE);
    }
    alt_stack = nullptr;
}

// ---- bounded, signal-safe text output into g_out ----

void Out(const char* text, size_t length) {
    // Cuts the text to the room left, always keeping one byte for the terminator. Once g_out is
    // full, further output is dropped silently and the buffer stays NUL-terminated.
    size_t room = OUT_CAPACITY - 1 - g_out_used;
    if (length > room) length = room;
    memcpy(g_out + g_out_used, text, length);
    g_out_used += length;
    g_out[g_out_used] = 0;
}
void Out(const char* text) { Out(text, strlen(text)); }

// Produces digits from least significant upward, pads with zeros up to min_digits (at most 20),
// then reverses them. For example, 255 in base 16 with min_digits 4 becomes "00FF".
void OutUnsigned(uint64_t value, int base, int min_digits) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value % (uint64_t)base];
        value /= (uint64_t)base;
    } while (value);
    while (n < min_digits && n < 20) digits[n++] = '0';
    char text[24];
    for (int i = 0; i < n; i++) text[i] = digits[n - 1 - i];
    Out(text, (size_t)n);
}
void OutHex(uint64_t value) { OutUnsigned(value, 16, 1); }
void OutDecimal(uint64_t value) { OutUnsigned(value, 10, 1); }

// Retries after EINTR and advances past short writes. On any other error or a zero-byte write it
// gives up without reporting anything.
void WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= (size_t)n;
    }
}

// Returns what follows the last '/' or '\\', or the whole path when it has neither.
const char* FileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

pid_t CurrentThreadId() { return (pid_t)syscall(SYS_gettid); }

// ---- modules ----

int CollectModule(dl_phdr_info* info, size_t, void*) {
    // Returning 1 stops dl_iterate_phdr once the table is full, so any further modules go
    // unlisted.
    if (g_module_count >= (int)MAX_MODULES) return 1;
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)* ph = &info->dlpi_phdr[i];
        if (ph->p_type != PT_LOAD) continue;
        uintptr_t start = info->dlpi_addr + ph->p_vaddr;
        if (start < lo) lo = start;
        if (start + ph->p_memsz > hi) hi = start + ph->p_memsz;
    }
    // A module with no loadable segment has no address range and is skipped.
    if (lo >= hi) return 0;
    Module* m = &g_modules[g_module_count++];
    m->bias = info->dlpi_addr;
    m->base = lo;
    m->end = hi;
    // The main executable reports an empty name, so the path read from /proc/self/exe at install
    // is used instead.
    m->path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : g_exe_path;
    return 0;
}

// A linear search where the first module whose range holds the pc wins. Null means the address
// lies outside every loaded module.
const Module* FindModule(uintptr_t pc) {
    for (int i = 0; i < g_module_count; i++)
        if (pc >= g_modules[i].base && pc < g_modules[i].end) return &g_modules[i];
    return nullptr;
}

// Treats a module as a system library by its path prefix, along with the kernel's vDSO. These
// frames are skipped when picking the report's place line.
bool IsSystemModule(const Module* m) {
    static const char* const kSystemFolders[] = {"/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/",
                                                 "/usr/local/lib/"};
    if (!m) return false;
    for (const char* folder : kSystemFolders)
        if (strncmp(m->path, folder, strlen(folder)) == 0) return true;
    return strncmp(m->path, "linux-vdso", 10) == 0 || strncmp(m->path, "linux-gate", 10) == 0;
}

// ---- symbols ----

// Nearest symbol at or below `address` (an ELF virtual address) in the file's
// own symbol table. 1 with g_name and *offset filled, else 0.
int ElfSymbol(const char* file_path, uintptr_t address, uintptr_t* offset) {
    // Files of 512 bytes or less are refused before mapping, since they are too small to hold a
    // usable header.
    int fd = open(file_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 512) {
        close(fd);
        return 0;
    }
    size_t size = (size_t)st.st_size;
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return 0;
    const uint8_t* file = (const uint8_t*)map;
    int found = 0;

    const ElfW(Ehdr)* eh = (const ElfW(Ehdr)*)file;
    // Besides the ELF magic and the word size, checks that the whole section header table lies
    // inside the mapped file before any section is read.
    bool header_ok = memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 &&
                     eh->e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
                     eh->e_shentsize == sizeof(ElfW(Shdr)) && eh->e_shnum > 0 &&
                     eh->e_shoff < size &&
                     (size - eh->e_shoff) / sizeof(ElfW(Shdr)) >= eh->e_shnum;
    if (header_ok) {
        const ElfW(Shdr)* sections = (const ElfW(Shdr)*)(file + eh->e_shoff);
        int section_count = eh->e_shnum;
        for (int s = 0; s < section_count && !found; s++) {
            const ElfW(Shdr)* symtab = &sections[s];
            if (symtab->sh_type != SHT_SYMTAB || symtab->sh_entsize != sizeof(ElfW(Sym))) continue;
            // Every index and range taken from the file is checked against the mapping, so a
            // damaged file cannot send a read outside it.
            if (symtab->sh_link >= (unsigned)section_count) continue;
            const ElfW(Shdr)* strtab = &sections[symtab->sh_link];
            if (symtab->sh_offset > size || symtab->sh_size > size - symtab->sh_offset) continue;
            if (strtab->sh_offset > size) continue;
            // Clips the string table to the end of the file, so name reads stay inside the
            // mapping.
            size_t strtab_size = strtab->sh_size < size - strtab->sh_offset
                                     ? strtab->sh_size : size - strtab->sh_offset;
            const char* strings = (const char*)file + strtab->sh_offset;
            const ElfW(Sym)* symbols = (const ElfW(Sym)*)(file + symtab->sh_offset);
            size_t symbol_count = symtab->sh_size / sizeof(ElfW(Sym));

            const ElfW(Sym)* best = nullptr;
            for (size_t i = 0; i < symbol_count; i++) {
                const ElfW(Sym)* sym = &symbols[i];
                int type = ELF64_ST_TYPE(sym->st_info);
                // Only function or untyped symbols qualify. They must be defined in an executable
                // section, start at or below the address, and have a name offset inside the string
                // table.
                if (type != STT_FUNC && type != STT_NOTYPE) continue;
                if (sym->st_shndx == SHN_UNDEF || sym->st_shndx >= section_count) continue;
                if (!(sections[sym->st_shndx].sh_flags & SHF_EXECINSTR)) continue;
                if (sym->st_value > address || sym->st_name >= strtab_size) continue;
                const char* name = strings + sym->st_name;
                // Skips unnamed symbols and names starting with '.' or '$'.
                if (!name[0] || name[0] == '.' || name[0] == '$') continue;
                // Keeps the symbol with the highest start at or below the address. When two start
                // at the same place, a function symbol wins over an untyped one.
                if (best && sym->st_value < best->st_value) continue;
                if (best && sym->st_value == best->st_value &&
                    !(type == STT_FUNC && ELF64_ST_TYPE(best->st_info) != STT_FUNC))
                    continue;
                best = sym;
            }
            if (best) {
                const char* name = strings + best->st_name;
                // Limits the copy to the string table and to g_name's capacity, so a name with no
                // terminator is cut rather than read past the end.
                size_t limit = strtab_size - best->st_name;
                size_t n = 0;
                while (n < limit && n < NAME_CAPACITY - 1 && name[n]) {
                    g_name[n] = name[n];
                    n++;
                }
                g_name[n] = 0;
                *offset = address - best->st_value;
                found = 1;
            }
        }
    }
    munmap(map, size);
    return found;
}

// 1: name from the module file's symbol table; 2: nearest exported (dynamic)
// name; 0: none. `first` marks the crashing frame, whose pc is exact; for the
// others pc - 1 lies inside the calling instruction.
int FrameSymbol(const Module* m, uintptr_t pc, bool first, uintptr_t* offset) {
    // For return addresses, pc - 1 lands inside the call instruction, so a call ending a function
    // is not credited to the function that follows it.
    uintptr_t lookup = pc - (first ? 0 : 1);
    // The executable is always opened through /proc/self/exe, whatever path was stored for it.
    const char* file = m->path == g_exe_path ? "/proc/self/exe" : m->path;
    uintptr_t sym_offset = 0;
    // Subtracting the load bias turns the runtime address into the ELF virtual address the symbol
    // table uses. Adding the 1 back measures the offset from the real pc.
    if (ElfSymbol(file, lookup - m->bias, &sym_offset)) {
        *offset = sym_offset + (first ? 0 : 1);
        return 1;
    }
    Dl_info info;
    // Falls back to the loader's exported names, but only when a symbol with a start address is
    // found. Here the offset is measured directly from pc.
    if (dladdr((void*)lookup, &info) && info.dli_sname && info.dli_saddr) {
        size_t n = strnlen(info.dli_sname, NAME_CAPACITY - 1);
        memcpy(g_name, info.dli_sname, n);
        g_name[n] = 0;
        *offset = pc - (uintptr_t)info.dli_saddr;
        return 2;
    }
    return 0;
}

// Removes duplicates by base address. Once MAX_BASES modules are recorded, later ones are left out
// of the module list.
void RememberBase(const Module* m) {
    for (int i = 0; i < g_base_count; i++)
        if (g_bases[i] == m->base) return;
    if (g_base_count >= (int)MAX_BASES) return;
    g_bases[g_base_count] = m->base;
    g_base_paths[g_base_count] = m->path;
    g_base_count++;
}

// Frames outside every module print their address as 16 hex digits.
void PutNoModule(uintptr_t pc) {
    Out("0x");
    OutUnsigned(pc, 16, 16);
    Out(" (modul yok)");
}

// One frame's location as the stack lines show it.
void PutLocation(uintptr_t pc, bool first) {
    const Module* m = FindModule(pc);
    if (!m) {
        PutNoModule(pc);
        return;
    }
    RememberBase(m);
    // Prints the module's file name, then the offset from its lowest loaded address, then the
    // symbol if one is found. A "~" marks a name taken from the dynamic table.
    Out(FileName(m->path));
    Out("+0x");
    OutHex(pc - m->base);
    uintptr_t offset = 0;
    int kind = FrameSymbol(m, pc, first, &offset);
    if (kind) {
        Out("  ");
        if (kind == 2) Out("~");
        Out(g_name);
        Out("+0x");
        OutHex(offset);
    }
}

// The "Yer" line: the symbol first, then the module.
void PutPlace(uintptr_t pc, bool first) {
    const Module* m = FindModule(pc);
    if (!m) {
        PutNoModule(pc);
        return;
    }
    uintptr_t offset = 0;
    int kind = FrameSymbol(m, pc, first, &offset);
    if (kind) {
        if (kind == 2) Out("~");
        Out(g_name);
        Out("+0x");
        OutHex(offset);
        Out(" (");
        Out(FileName(m->path));
        Out(")");
    } else {
        Out(FileName(m->path));
        Out("+0x");
        OutHex(pc - m->base);
    }
}

// A pc outside every module still qualifies. Frames in system libraries, and frames whose symbol
// contains "chkstk", are passed over so the place line points into the game's own code.
bool QualifiesAsPlace(uintptr_t pc, bool first) {
    const Module* m = FindModule(pc);
    if (!m) return true;
    if (IsSystemModule(m)) return false;
    uintptr_t offset;
    if (FrameSymbol(m, pc, first, &offset) && strstr(g_name, "chkstk")) return false;
    return true;
}

// Indexes past RECORDED_FRAMES are read from the tail ring. These are valid only for the last
// TAIL_FRAMES indexes of the walk, and those are the only ones Report asks for.
uintptr_t FramePc(size_t index) {
    return index < RECORDED_FRAMES ? g_pcs[index] : g_tail[index % TAIL_FRAMES];
}

// Pads single-digit numbers with one extra space so the frame columns line up.
void PutFrameNumber(size_t index) {
    Out("  #");
    OutDecimal(index);
    Out(index < 10 ? "   " : "  ");
}

// Frame lines for frames first..end-1; runs of three or more identical
// program counters collapse after their first frame.
void PutFrames(size_t first, size_t end) {
    // A run of three or more equal pcs prints its first frame, then one summary line. For example,
    // pcs A A A B print #0 A, then "#1-#2 ... 2", then #2... no, then #3 B. A run of two prints
    // both frames.
    size_t i = first;
    while (i < end) {
        uintptr_t pc = FramePc(i);
        size_t run = 1;
        while (i + run < end && FramePc(i + run) == pc) run++;
        PutFrameNumber(i);
        // Only frame 0 holds the exact faulting pc; every other frame is a return address.
        PutLocation(pc, i == 0);
        Out("\n");
        if (run >= 3) {
            Out("  #");
            OutDecimal(i + 1);
            Out("-#");
            OutDecimal(i + run - 1);
            Out("  ayni kare, ");
            OutDecimal(run - 1);
            Out(" kez daha\n");
            i += run;
        } else {
            i++;
        }
    }
}

// ---- exception description ----

void PutException(int sig, const siginfo_t* info, const ucontext_t* uc) {
    uint32_t code = 0;
    const char* text = "istisna";
    bool with_address = false;
    const char* access = nullptr;
    uintptr_t address = (uintptr_t)info->si_addr;
    switch (sig) {
        case SIGSEGV: {
            uintptr_t low = t_guard.stack_low;
            // A fault just below the thread's stack is an overflow into its guard.
            if (low && address < low && address + 65536 >= low) {
                code = 0xC00000FD;
                text = "yigin tasmasi (sonsuz ozyineleme ya da yigindaki buyuk dizi)";
                break;
            }
            code = 0xC0000005;
            text = "erisim ihlali (gecersiz isaretci)";
            with_address = true;
            access = ": okuma";
#if defined(__x86_64__)
            // Page-fault error code: bit 1 write, bit 4 instruction fetch.
            if (uc) {
                // On x86-64 the page-fault error code tells an instruction fetch from a write or a
                // read. When no context is given, the report says "read".
                greg_t err = uc->uc_mcontext.gregs[REG_ERR];
                if (err & 16) access = ": calistirma";
                else if (err & 2) access = ": yazma";
            }
#else
            (void)uc;
            access = ": erisim";
#endif
            break;
        }
        case SIGBUS:
            if (info->si_code == BUS_ADRALN) {
                code = 0x80000002;
                text = "hizasiz veri";
            } else {
                code = 0xC0000006;
                text = "sayfa okunamadi (dosya ya da disk)";
                with_address = true;
                access = ": erisim";
            }
            break;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV: code = 0xC0000094; text = "tamsayi sifira bolme"; break;
                case FPE_INTOVF: code = 0xC0000095; text = "tamsayi tasmasi"; break;
                case FPE_FLTDIV: code = 0xC000008E; text = "kayan nokta sifira bolme"; break;
                case FPE_FLTINV: code = 0xC0000090; text = "gecersiz kayan nokta islemi"; break;
                // Float overflow, underflow and inexact results keep the generic exception text
                // and differ only in their code.
                case FPE_FLTOVF: code = 0xC0000091; break;
                case FPE_FLTUND: code = 0xC0000093; break;
                case FPE_FLTRES: code = 0xC000008F; break;
                case FPE_FLTSUB: code = 0xC000008C; text = "dizi siniri asildi"; break;
                default: code = 0xC0000090; text = "gecersiz kayan nokta islemi"; break;
            }
            break;
        case SIGILL:
            if (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG) {
                code = 0xC0000096;
                text = "yetkisiz komut";
            } else {
                code = 0xC000001D;
                text = "gecersiz komut (__builtin_trap ya da islemcinin desteklemedigi komut)";
            }
            break;
        case SIGTRAP:
            code = 0x80000003;
            text = "kesme noktasi (int3)";
            break;
        default:
            break;
    }
    // The code is always printed as eight hex digits. Signals with no case of their own print 0
    // and the generic text.
    OutUnsigned(code, 16, 8);
    Out(" ");
    Out(text);
    if (with_address) {
        Out(access);
        Out(", adres 0x");
        OutHex(address);
    }
}

void PutLocalTime() {
    // Uses the UTC offset taken at install, so a change of local offset after that is not
    // reflected in the time shown.
    int64_t t = (int64_t)time(nullptr) + g_utc_offset;
    // Division truncates toward zero, so negative times are fixed up here. For example, t = -1
    // first gives days 0 and secs -1, which this turns into days -1 and secs 86399.
    int64_t days = t / 86400, secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        days--;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    int64_t z = days + 719468;
    // Years are counted from March, so the leap day falls at the end of the year. mp 10 and 11 are
    // January and February, which belong to the next civil year, hence the `(month <= 2)` added to
    // the year.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2);
    OutUnsigned((uint64_t)year, 10, 4);
    Out("-");
    OutUnsigned((uint64_t)month, 10, 2);
    Out("-");
    OutUnsigned((uint64_t)day, 10, 2);
    Out(" ");
    OutUnsigned((uint64_t)(secs / 3600), 10, 2);
    Out(":");
    OutUnsigned((uint64_t)(secs / 60 % 60), 10, 2);
    Out(":");
    OutUnsigned((uint64_t)(secs % 60), 10, 2);
}

// ---- the stack walk ----

void Walk(ucontext_t* uc) {
    g_walked = 0;
    g_walk_cut = false;
    unw_cursor_t cursor;
    // UNW_INIT_SIGNAL_FRAME tells the unwinder the context is a signal frame, so the first pc is
    // the faulting instruction itself and not a return address.
    if (unw_init_local2(&cursor, (unw_context_t*)uc, UNW_INIT_SIGNAL_FRAME) != 0) return;
    unw_word_t pc = 0, sp = 0;
    unw_get_reg(&cursor, UNW_REG_IP, &pc);
    unw_get_reg(&cursor, UNW_REG_SP, &sp);
    while (pc != 0) {
        // Every pc goes into the tail ring, but only the first RECORDED_FRAMES go into g_pcs.
        if (g_walked < RECORDED_FRAMES) g_pcs[g_walked] = (uintptr_t)pc;
        g_tail[g_walked % TAIL_FRAMES] = (uintptr_t)pc;
        g_walked++;
        // Very deep stacks, such as runaway recursion, stop at MAX_WALK. The cut is noted in the
        // report.
        if (g_walked >= MAX_WALK) {
            g_walk_cut = true;
            break;
        }
        if (unw_step(&cursor) <= 0) break;
        unw_word_t next_pc = 0, next_sp = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &next_pc);
        unw_get_reg(&cursor, UNW_REG_SP, &next_sp);
        // Stacks grow down: a step must not go back up, nor stand still.
        if (next_sp < sp || (next_sp == sp && next_pc == pc)) break;
        pc = next_pc;
        sp = next_sp;
    }
}

// ---- the log section ----

void PutLogSection() {
    // This acquire pairs with the release store in KST_Crash_Log, so every byte up to `written` is
    // visible here.
    uint64_t written = g_ring_written.load(std::memory_order_acquire);
    if (written == 0) {
        Out("  (yok)\n");
        return;
    }
    // Keeps the newest RING_SIZE bytes at most. For example, written = 20000 gives length 16384
    // and start 3616.
    uint64_t length = written < RING_SIZE ? written : RING_SIZE;
    uint64_t start = written - length;
    for (uint64_t i = 0; i < length; i++) g_ring_copy[i] = g_ring[(start + i) % RING_SIZE];
    uint64_t reserved = g_ring_reserved.load(std::memory_order_acquire);
    uint64_t skip = 0;
    bool drop_partial_line = written > RING_SIZE;
    // Bytes at or after `reserved` - RING_SIZE may have been overwritten by a writer caught
    // mid-copy. For example, written 20000 with reserved 20100 skips the first 100 copied bytes.
    if (reserved > RING_SIZE && reserved - RING_SIZE > start) {
        // Writers may have overwritten the front of the copy while it was made.
        skip = reserved - RING_SIZE - start;
        drop_partial_line = true;
        if (skip >= length) {
            Out("  (yok)\n");
            return;
        }
    }
    // Once the ring has wrapped or bytes were skipped, the first line is likely cut, so the output
    // starts after the first newline.
    if (drop_partial_line) {
        while (skip < length && g_ring_copy[skip] != '\n') skip++;
        if (skip < length) skip++;
    }
    if (skip >= length) {
        Out("  (yok)\n");
        return;
    }
    Out(g_ring_copy + skip, (size_t)(length - skip));
    // Makes sure the section ends with a newline even when the last log write did not.
    if (g_ring_copy[length - 1] != '\n') Out("\n");
}

void Report(int sig, siginfo_t* info, ucontext_t* uc) {
    g_out_used = 0;
    g_out[0] = 0;
    g_base_count = 0;
    g_module_count = 0;
    int fd = -1;
    // The report file is truncated on every crash, so only the latest report is kept.
    if (g_path[0]) fd = open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    // Header first, written at once so it survives a crash later in the report.
    Out(g_app[0] ? g_app : "Vesk");
    Out(" cokme raporu\nZaman: ");
    PutLocalTime();
    Out("\nIstisna: ");
    if (sig == SIGABRT) Out(kAbortMessage);
    else PutException(sig, info, uc);
    Out("\nThread: ");
    pid_t tid = CurrentThreadId();
    OutDecimal((uint64_t)tid);
    if (tid == g_main_thread) Out(" (ana thread)");
    Out("\n");
    if (fd >= 0) WriteAll(fd, g_out, g_out_used);
    // Tracks how much of g_out is already on disk, so each later flush writes only the new part.
    size_t written_to_file = g_out_used;

    // The module table is rebuilt at every report, since its count was reset above.
    dl_iterate_phdr(CollectModule, nullptr);
    if (uc) Walk(uc);
    // When the walk finds nothing, the faulting address stands in as the only frame. Aborts are
    // left out, because their si_addr is not a code address.
    if (g_walked == 0 && info && sig != SIGABRT && info->si_addr) {
        g_pcs[0] = (uintptr_t)info->si_addr;
        g_walked = 1;
    }

    if (g_walked > 0) {
        // Stays at frame 0 when no recorded frame qualifies.
        size_t place = 0;
        size_t recorded = g_walked < RECORDED_FRAMES ? g_walked : RECORDED_FRAMES;
        for (size_t i = 0; i < recorded; i++) {
            if (QualifiesAsPlace(g_pcs[i], i == 0)) {
                place = i;
                break;
            }
        }
        Out("Yer: ");
        PutPlace(g_pcs[place], place == 0);
        Out("\n");
    }

    Out("\nYigin (en ustte coken kare; modul+uzaklik, fonksiyon+uzaklik; ~: Windows DLL'inde en "
        "yakin disa aktarilan ad):\n");
    if (g_walked == 0) {
        Out("  (yok)\n");
    } else {
        size_t recorded = g_walked < RECORDED_FRAMES ? g_walked : RECORDED_FRAMES;
        PutFrames(0, recorded);
        if (g_walked > RECORDED_FRAMES) {
            // Shows the last TAIL_FRAMES frames, but never frames already printed. For example, 60
            // frames walked gives a tail from 52, with a note that 4 were left out. 50 frames
            // gives a tail from 48 with no note.
            size_t tail_start = g_walked - TAIL_FRAMES > RECORDED_FRAMES ? g_walked - TAIL_FRAMES
                                                                         : RECORDED_FRAMES;
            if (tail_start > RECORDED_FRAMES) {
                Out("  ... ");
                OutDecimal(tail_start - RECORDED_FRAMES);
                Out(" kare daha ...\n");
            }
            PutFrames(tail_start, g_walked);
            if (g_walk_cut)
                Out("  ... (yurume burada kesildi: dipteki kareler yigininin dibi degil)\n");
        }
    }

    Out("\nModuller (yuklendigi adres, yol):\n");
    for (int i = 0; i < g_base_count; i++) {
        Out("  0x");
        OutUnsigned(g_bases[i], 16, 16);
        Out("  ");
        Out(g_base_paths[i]);
        Out("\n");
    }
    // Everything up to here, from the header through the module list, is what the console copy
    // repeats; the log section is left out.
    size_t modules_end = g_out_used;
    if (fd >= 0) WriteAll(fd, g_out + written_to_file, g_out_used - written_to_file);
    written_to_file = g_out_used;

    Out("\nSon gunluk satirlari (en yenisi en altta):\n");
    PutLogSection();
    if (fd >= 0) {
        WriteAll(fd, g_out + written_to_file, g_out_used - written_to_file);
        close(fd);
    }

    // Console copy, in the part of g_out the report left free.
    size_t console_start = g_out_used;
    // The console copy is built in g_out after the report, so it gets only the space the report
    // left. Out cuts it short when that runs out.
    Out("\n*** COKME ***\n");
    // The source range ends at or before console_start, so it never overlaps the destination
    // written after it.
    Out(g_out, modules_end < console_start ? modules_end : console_start);
    Out("Rapor: ");
    Out(g_path[0] ? g_path : "(dosya yok)");
    Out("\n\n");
    WriteAll(2, g_out + console_start, g_out_used - console_start);
    struct stat st;
    // When stderr is a pipe, waits 200 ms before the process ends, giving the reader time to take
    // the text.
    if (fstat(2, &st) == 0 && S_ISFIFO(st.st_mode)) {
        timespec pause = {0, 200 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Ends the process with the signal's default action, so the exit status says
// what happened.
void DieWithDefault(int sig) {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);  // delivered when the handler returns (the signal is blocked now)
}

// The first thread to claim g_writer writes the report. If that same thread faults again during
// the report, it skips straight to the default action. Any other thread waits up to 1000 × 10 ms
// for g_done, then dies.
void CrashSignal(int sig, siginfo_t* info, void* context) {
    int saved_errno = errno;
    pid_t self = CurrentThreadId();
    pid_t expected = 0;
    if (g_writer.compare_exchange_strong(expected, self)) {
        Report(sig, info, (ucontext_t*)context);
        g_done.store(1);
    } else if (expected != self) {
        // Another thread is writing the one report of this process: give it time.
        for (int i = 0; i < 1000 && !g_done.load(); i++) {
            timespec pause = {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    DieWithDefault(sig);
    errno = saved_errno;
}

// The capacity must be non-zero. A null source gives an empty string.
size_t ClampedCopy(char* dst, size_t capacity, const char* src) {
    size_t n = src ? strnlen(src, capacity - 1) : 0;
    if (n) memcpy(dst, src, n);
    dst[n] = 0;
    return n;
}

}  // namespace

// Records the calling thread's stack bounds once, then makes sure the thread has an alternate
// signal stack. Returns 1 when it has one, whether new or already present, and 0 when mapping or
// installing fails.
int KST_Crash_PrepareThread(void) {
    if (!t_guard.stack_high) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                t_guard.stack_low = (uintptr_t)addr;
                t_guard.stack_high = (uintptr_t)addr + size;
            }
            pthread_attr_destroy(&attr);
        }
    }
    stack_t current;
    // An existing enabled stack of at least STACK_GUARANTEE bytes is kept as it is.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= STACK_GUARANTEE)
        return 1;  // this thread already has one (ours, or a sanitizer's)
    void* stack = mmap(nullptr, ALT_STACK_SIZE, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return 0;
    stack_t alt = {};
    alt.ss_sp = stack;
    alt.ss_size = ALT_STACK_SIZE;
    if (sigaltstack(&alt, nullptr) != 0) {
        munmap(stack, ALT_STACK_SIZE);
        return 0;
    }
    // Remembered so the thread's destructor removes and unmaps this stack at thread exit.
    t_guard.alt_stack = stack;
    return 1;
}

// The path and title are copied on every call, even after installing, so a later call can change
// both. The handlers are installed only once, and only with a non-empty path.
void KST_Crash_Install(const char* report_path, const char* title) {
    ClampedCopy(g_path, sizeof g_path, report_path);
    ClampedCopy(g_app, sizeof g_app, title);
    if (g_installed.load() || !g_path[0]) return;
    g_installed.store(1);
    g_main_thread = CurrentThreadId();
    ssize_t n = readlink("/proc/self/exe", g_exe_path, sizeof g_exe_path - 1);
    // readlink adds no terminator. A failure (n = -1) leaves the string empty, which the next line
    // replaces.
    g_exe_path[n > 0 ? n : 0] = 0;
    if (!g_exe_path[0]) ClampedCopy(g_exe_path, sizeof g_exe_path, "/proc/self/exe");
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) g_utc_offset = local.tm_gmtoff;
    KST_Crash_PrepareThread();

    // Resolve the unwinder and the loader's lookups once, outside any crash.
    unw_context_t context;
    unw_getcontext(&context);
    Dl_info info;
    dladdr((void*)&KST_Crash_Install, &info);

    struct sigaction action = {};
    action.sa_sigaction = CrashSignal;
    // SA_ONSTACK runs the handler on the alternate stack, so a stack overflow can still be
    // reported. Without SA_NODEFER, the same signal stays blocked while the handler runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; i++)
        sigaction(kSignals[i], &action, nullptr);
}

// A negative length means the text is NUL-terminated. Text longer than the ring keeps only its
// last RING_SIZE bytes.
void KST_Crash_Log(const char* text, ptrdiff_t length) {
    if (!text) return;
    if (length < 0) length = (ptrdiff_t)strlen(text);
    if (length == 0) return;
    if ((size_t)length > RING_SIZE) {
        text += (size_t)length - RING_SIZE;
        length = RING_SIZE;
    }
    std::lock_guard<std::mutex> lock(g_ring_lock);
    // Reserves space, copies, then publishes the new end. Holding the lock keeps `written` moving
    // forward in order.
    uint64_t start = g_ring_reserved.fetch_add((uint64_t)length);
    for (ptrdiff_t i = 0; i < length; i++) g_ring[(start + (uint64_t)i) % RING_SIZE] = text[i];
    g_ring_written.store(start + (uint64_t)length, std::memory_order_release);
}

// Reads at most the first 4095 bytes of the last report. It joins the first line found for each
// summary prefix with ", ", cut to the capacity, then renames the file so it is taken only once.
int KST_Crash_TakePrevious(const char* report_path, char* summary, int capacity) {
    if (summary && capacity > 0) summary[0] = 0;
    if (!report_path || !report_path[0]) return 0;
    FILE* file = fopen(report_path, "rb");
    if (!file) return 0;
    char text[4096];
    size_t length = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[length] = 0;

    if (summary && capacity > 0) {
        size_t used = 0;
        for (const char* prefix : kSummaryPrefixes) {
            size_t prefix_length = strlen(prefix);
            const char* line = text;
            const char* found = nullptr;
            while (line < text + length) {
                if (strncmp(line, prefix, prefix_length) == 0) {
                    found = line + prefix_length;
                    break;
                }
                const char* next = (const char*)memchr(line, '\n', (size_t)(text + length - line));
                if (!next) break;
                line = next + 1;
            }
            if (!found) continue;
            size_t part = strcspn(found, "\r\n");
            if (used > 0) {
                // The separator is cut to the room left, so the summary never overruns its buffer.
                size_t n = (size_t)capacity - 1 - used < 2 ? (size_t)capacity - 1 - used : 2;
                memcpy(summary + used, ", ", n);
                used += n;
            }
            size_t room = (size_t)capacity - 1 - used;
            if (part > room) part = room;
            memcpy(summary + used, found, part);
            used += part;
            summary[used] = 0;
        }
    }

    // "-prev" goes before the extension: the last "." after the last separator.
    char moved[PATH_CAPACITY + 16];
    size_t path_length = strlen(report_path);
    // A path of PATH_CAPACITY bytes or more is not renamed, but 1 is still returned.
    if (path_length < PATH_CAPACITY) {
        // The search stops at the last separator. For example, "logs/crash.txt" becomes
        // "logs/crash-prev.txt", while "a.b/crash" becomes "a.b/crash-prev".
        size_t dot = path_length;
        for (size_t i = path_length; i > 0; i--) {
            char c = report_path[i - 1];
            if (c == '/' || c == '\\') break;
            if (c == '.') {
                dot = i - 1;
                break;
            }
        }
        memcpy(moved, report_path, dot);
        memcpy(moved + dot, "-prev", 5);
        memcpy(moved + dot + 5, report_path + dot, path_length - dot + 1);
        // On POSIX, rename replaces any earlier "-prev" file.
        rename(report_path, moved);
    }
    // Returns 1 whenever the old report could be opened, whether or not a summary was found.
    return 1;
}
