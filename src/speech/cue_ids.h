#pragma once

// The resource ids of the sound cues' WAVE resources; read by the resource compiler too.
#define SONAREL_CUE_LISTENING_STARTED 301
#define SONAREL_CUE_SONG_FOUND 302
#define SONAREL_CUE_NOTHING_FOUND 303
