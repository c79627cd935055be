#include "os_fiber.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define QUORVANE_FIBER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define QUORVANE_FIBER_TSAN 1
#endif

static_assert(sizeof(void*) == 8, "the switch is written for x86-64");

// The switch itself: the callee-saved registers and both control words go on the old stack, whose
// pointer is stored through the first argument; the second is the stack pointer of the context to run.
extern "C" void QuorvaneFiberSwitch(void** saveSp, void* sp);
extern "C" void QuorvaneFiberBegin();
asm(R"(
    .text
    .globl QuorvaneFiberSwitch
    .type QuorvaneFiberSwitch, @function
QuorvaneFiberSwitch:
    .cfi_startproc
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $16, %rsp
    stmxcsr 8(%rsp)
    fnstcw (%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    fldcw (%rsp)
    ldmxcsr 8(%rsp)
    addq $16, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .cfi_endproc
    .size QuorvaneFiberSwitch, .-QuorvaneFiberSwitch

    .globl QuorvaneFiberBegin
    .type QuorvaneFiberBegin, @function
QuorvaneFiberBegin:
    .cfi_startproc
    .cfi_undefined rip
    xorl %ebp, %ebp
    andq $-16, %rsp
    movq %r12, %rdi
    callq *%r13
    ud2
    .cfi_endproc
    .size QuorvaneFiberBegin, .-QuorvaneFiberBegin
)");

namespace Platform::OsDetail {
namespace {

// The frame a new context's first switch pops: control words, six registers, then the return address.
struct FirstFrame {
    std::uint16_t fpuControl;
    std::uint16_t pad0;
    std::uint32_t pad1;
    std::uint32_t mxcsr;
    std::uint32_t pad2;
    void* r15;
    void* r14;
    void* r13;  // the entry
    void* r12;  // its argument
    void* rbx;
    void* rbp;
    void* ret;
    void* alignment;  // the entry is called with the stack as a call leaves it
};
static_assert(sizeof(FirstFrame) % 16 == 0);

std::size_t PageBytes() {
    static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

}  // namespace

FiberContext::~FiberContext() {
#if QUORVANE_FIBER_TSAN
    if (mOwnsTsanFiber) __tsan_destroy_fiber(mTsanFiber);
#endif
    if (mMapping != nullptr) munmap(mMapping, mMappingBytes);
}

bool FiberContext::Create(std::size_t stackBytes, Entry entry, void* arg) {
    const std::size_t page = PageBytes();
    const std::size_t usable = (stackBytes + page - 1) / page * page;
    void* mapping = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return false;
    // The lowest page stays unmapped: an overflow faults there instead of writing over other memory.
    mprotect(mapping, page, PROT_NONE);
    mMapping = mapping;
    mMappingBytes = usable + page;
    mStackBottom = static_cast<char*>(mapping) + page;
    mStackBytes = usable;
    mEntry = entry;
    mArg = arg;
    auto* frame = reinterpret_cast<FirstFrame*>(static_cast<char*>(mapping) + mMappingBytes) - 1;
    *frame = FirstFrame{};
    // The new context starts with the creator's control words, as a new host thread would.
    std::uint16_t control = 0;
    std::uint32_t mxcsr = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    frame->fpuControl = control;
    frame->mxcsr = mxcsr;
    frame->r13 = reinterpret_cast<void*>(&Begin);
    frame->r12 = this;
    frame->ret = reinterpret_cast<void*>(&QuorvaneFiberBegin);
    mSp = frame;
#if QUORVANE_FIBER_TSAN
    mTsanFiber = __tsan_create_fiber(0);
    mOwnsTsanFiber = true;
#endif
    return true;
}

void FiberContext::Begin(FiberContext* self) {
    self->Entered();
    self->mEntry(self->mArg);
    std::abort();  // an entry ends with Leave
}

void FiberContext::AdoptCallersStack() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* bottom = nullptr;
        std::size_t bytes = 0;
        pthread_attr_getstack(&attributes, &bottom, &bytes);
        pthread_attr_destroy(&attributes);
        mStackBottom = bottom;
        mStackBytes = bytes;
    }
#if QUORVANE_FIBER_TSAN
    mTsanFiber = __tsan_get_current_fiber();
    mOwnsTsanFiber = false;
#endif
}

void FiberContext::Switch(FiberContext& from, FiberContext& to) {
#if QUORVANE_FIBER_ASAN
    __sanitizer_start_switch_fiber(&from.mFakeStack, to.mStackBottom, to.mStackBytes);
#endif
#if QUORVANE_FIBER_TSAN
    __tsan_switch_to_fiber(to.mTsanFiber, 0);
#endif
    QuorvaneFiberSwitch(&from.mSp, to.mSp);
#if QUORVANE_FIBER_ASAN
    __sanitizer_finish_switch_fiber(from.mFakeStack, nullptr, nullptr);
#endif
}

void FiberContext::Leave(FiberContext& from, FiberContext& to) {
#if QUORVANE_FIBER_ASAN
    __sanitizer_start_switch_fiber(nullptr, to.mStackBottom, to.mStackBytes);
#endif
#if QUORVANE_FIBER_TSAN
    __tsan_switch_to_fiber(to.mTsanFiber, 0);
#endif
    QuorvaneFiberSwitch(&from.mSp, to.mSp);
    std::abort();  // nothing switches to a context that has left
}

void FiberContext::Entered() {
#if QUORVANE_FIBER_ASAN
    __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
}

}  // namespace Platform::OsDetail
