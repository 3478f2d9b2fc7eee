/* A stand-in for the ALSA sequencer (/dev/snd/seq), which containers and CI machines lack, for a
   host that will not start its engine without one (Qtractor): loaded with LD_PRELOAD, it answers
   the sequencer calls such a host makes as an empty sequencer would, with a client that sees no
   other client, owns the ports it makes and never receives an event. Its poll descriptor is a
   pipe nobody writes. Every other ALSA call (the info structures' getters and setters, the
   timers, PCM) is ALSA's own. */

#include <alsa/asoundlib.h>

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

struct StandIn
{
    int fds[2];
    int nextPort;
};

static struct StandIn* standIn (snd_seq_t* seq) { return (struct StandIn*) seq; }

int snd_seq_open (snd_seq_t** seq, const char* name, int streams, int mode)
{
    (void) name, (void) streams, (void) mode;
    struct StandIn* s = calloc (1, sizeof *s);
    if (s == NULL || pipe (s->fds) != 0)
    {
        free (s);
        return -ENOMEM;
    }
    *seq = (snd_seq_t*) s;
    return 0;
}

int snd_seq_close (snd_seq_t* seq)
{
    close (standIn (seq)->fds[0]);
    close (standIn (seq)->fds[1]);
    free (standIn (seq));
    return 0;
}

int snd_seq_client_id (snd_seq_t* seq) { return (void) seq, 128; }
int snd_seq_set_client_name (snd_seq_t* seq, const char* name) { return (void) seq, (void) name, 0; }

int snd_seq_alloc_queue (snd_seq_t* seq) { return (void) seq, 0; }
int snd_seq_free_queue (snd_seq_t* seq, int q) { return (void) seq, (void) q, 0; }
int snd_seq_set_queue_timer (snd_seq_t* seq, int q, snd_seq_queue_timer_t* t) { return (void) seq, (void) q, (void) t, 0; }
int snd_seq_get_queue_status (snd_seq_t* seq, int q, snd_seq_queue_status_t* s) { return (void) seq, (void) q, (void) s, 0; }
int snd_seq_get_queue_tempo (snd_seq_t* seq, int q, snd_seq_queue_tempo_t* t) { return (void) seq, (void) q, (void) t, 0; }
int snd_seq_set_queue_tempo (snd_seq_t* seq, int q, snd_seq_queue_tempo_t* t) { return (void) seq, (void) q, (void) t, 0; }
int snd_seq_control_queue (snd_seq_t* seq, int q, int type, int value, snd_seq_event_t* ev)
{
    return (void) seq, (void) q, (void) type, (void) value, (void) ev, 0;
}

int snd_seq_create_simple_port (snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{
    (void) name, (void) caps, (void) type;
    return standIn (seq)->nextPort++;
}
int snd_seq_delete_simple_port (snd_seq_t* seq, int port) { return (void) seq, (void) port, 0; }
int snd_seq_get_port_info (snd_seq_t* seq, int port, snd_seq_port_info_t* info) { return (void) seq, (void) port, (void) info, 0; }
int snd_seq_set_port_info (snd_seq_t* seq, int port, snd_seq_port_info_t* info) { return (void) seq, (void) port, (void) info, 0; }
int snd_seq_subscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* sub) { return (void) seq, (void) sub, 0; }
int snd_seq_unsubscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* sub) { return (void) seq, (void) sub, 0; }

/* Nobody else is there. */
int snd_seq_get_any_client_info (snd_seq_t* seq, int client, snd_seq_client_info_t* info)
{
    return (void) seq, (void) client, (void) info, -ENOENT;
}
int snd_seq_get_any_port_info (snd_seq_t* seq, int client, int port, snd_seq_port_info_t* info)
{
    return (void) seq, (void) client, (void) port, (void) info, -ENOENT;
}
int snd_seq_query_next_client (snd_seq_t* seq, snd_seq_client_info_t* info) { return (void) seq, (void) info, -ENOENT; }
int snd_seq_query_next_port (snd_seq_t* seq, snd_seq_port_info_t* info) { return (void) seq, (void) info, -ENOENT; }
int snd_seq_query_port_subscribers (snd_seq_t* seq, snd_seq_query_subscribe_t* subs) { return (void) seq, (void) subs, -ENOENT; }

int snd_seq_poll_descriptors_count (snd_seq_t* seq, short events) { return (void) seq, (void) events, 1; }
int snd_seq_poll_descriptors (snd_seq_t* seq, struct pollfd* pfds, unsigned int space, short events)
{
    if (space < 1)
        return 0;
    pfds[0].fd = standIn (seq)->fds[0];
    pfds[0].events = events;
    pfds[0].revents = 0;
    return 1;
}

int snd_seq_event_input (snd_seq_t* seq, snd_seq_event_t** ev)
{
    (void) seq;
    *ev = NULL;
    return -EAGAIN;
}
int snd_seq_event_input_pending (snd_seq_t* seq, int fetch) { return (void) seq, (void) fetch, 0; }
int snd_seq_event_output (snd_seq_t* seq, snd_seq_event_t* ev) { return (void) seq, (void) ev, 0; }
int snd_seq_event_output_direct (snd_seq_t* seq, snd_seq_event_t* ev) { return (void) seq, (void) ev, 0; }
int snd_seq_drain_output (snd_seq_t* seq) { return (void) seq, 0; }
int snd_seq_drop_input (snd_seq_t* seq) { return (void) seq, 0; }
int snd_seq_drop_output (snd_seq_t* seq) { return (void) seq, 0; }
int snd_seq_remove_events (snd_seq_t* seq, snd_seq_remove_events_t* rmp) { return (void) seq, (void) rmp, 0; }
