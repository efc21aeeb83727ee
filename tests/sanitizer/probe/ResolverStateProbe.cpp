// A thread asks a name server and ends while the process ends. It is held in its last pthread key
// destructor until the process is gone: after the sanitizer's own destructor, which takes the
// thread off the threads the leak check scans, and before glibc frees the thread's resolver state.
// So the leak check at exit always meets the moment it otherwise meets once in many runs.
// With the argument "own" the thread also drops a block of its own before it ends.
#include <netinet/in.h>
#include <resolv.h>

#include <arpa/nameser.h>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace {

pthread_key_t gLastRound;
sem_t gHeld;

// The sanitizer counts the same rounds and ends its own part of the thread in the last one; this
// key, made after the sanitizer's, comes after it within a round.
void holdInLastRound(void* roundsLeft)
{
    auto const left = reinterpret_cast<std::uintptr_t>(roundsLeft);
    if (left > 1) {
        pthread_setspecific(gLastRound, reinterpret_cast<void*>(left - 1));
        return;
    }
    sem_post(&gHeld);
    for (;;)
        pause();
}

void* askNameServer(void* dropOwn)
{
    pthread_setspecific(gLastRound, reinterpret_cast<void*>(std::uintptr_t { PTHREAD_DESTRUCTOR_ITERATIONS }));
    // Whether anything answers does not matter: the state is made before the question is sent.
    res_init();
    _res.retrans = 1;
    _res.retry = 1;
    unsigned char answer[512];
    res_query("resolver-state.invalid", C_IN, ns_t_a, answer, sizeof answer);
    if (dropOwn) {
        void* volatile own = std::malloc(40);
        std::memset(own, 1, 40);
        own = nullptr;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    bool dropOwn = argc > 1 && std::strcmp(argv[1], "own") == 0;
    sem_init(&gHeld, 0, 0);
    pthread_key_create(&gLastRound, &holdInLastRound);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &askNameServer, dropOwn ? &dropOwn : nullptr) != 0)
        return 2;
    while (sem_wait(&gHeld) != 0) { }
    return 0;
}
