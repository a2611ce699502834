// What the importing process sends back to the converter: its answer, its
// notes and the flattened mesh, through a pipe.
#ifndef VANTREL_MESH_TRANSFER_H
#define VANTREL_MESH_TRANSFER_H

#include <functional>
#include <string>
#include <vector>

#include "WorldMesh.h"

struct SImportResult {
  int iOk = 0;
  std::string sError;                   // the import's one line when iOk is 0
  std::vector<std::string> vNotes;      // file references refused on the way
  std::vector<std::string> vUsedFiles;  // the files besides the model it opened
  SWorldMesh sMesh;
};

// Writes the whole result; returns 0 if the reader went away.
int SendImportResult(int fd, SImportResult& result);

enum EReceive { kReceived, kReceiveTimedOut, kReceiveBroken };

// Reads one result, waiting at most until `deadline` (CLOCK_MONOTONIC,
// milliseconds). Counts are checked before memory is taken for them; a
// failure leaves the reason in `error`. `whileWaiting`, when given, is
// called every kConvertProgressPollMs the answer keeps it waiting.
EReceive ReceiveImportResult(int fd, int64_t deadline, SImportResult& result, std::string& error,
                             const std::function<void()>& whileWaiting = {});

int64_t MonotonicMilliseconds();

#endif
