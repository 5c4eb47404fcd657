// Where the engine's sound and pictures come from and where the others' sound goes:
// a camera, a microphone, a speaker, each as one GStreamer element (a bin with one
// pad), for a device of the process's device watch or a synthetic one.
#pragma once

#include <string>

typedef struct _GstElement GstElement;

namespace orvjanus {

// Raw video of the camera deviceId (the synthetic picture for a synthetic camera);
// null when it cannot be made (a device not listed).
GstElement* makeCameraSource(const std::string& deviceId);
// Raw sound of the microphone deviceId (a quiet tone for the synthetic one); null as above.
GstElement* makeMicrophoneSource(const std::string& deviceId);
// A sink for raw sound on the speaker deviceId (nothing audible for the synthetic one,
// nor for a device not listed).
GstElement* makeSpeakerSink(const std::string& deviceId);

// The synthetic devices' ids.
extern const char* const kSyntheticCamera;
extern const char* const kSyntheticMicrophone;
extern const char* const kSyntheticSpeaker;

}  // namespace orvjanus
