#pragma once

#include "TestEnvironment.h"
#include "panels/PresetManagerComponentLumora.h"
#include "services/PresetFileWorker.h"

#include <algorithm>

namespace testing_support
{
    /** Returns once the preset file thread has done everything posted before, and the message
        thread has handled its answers; false when that took past the timeout. Work that an answer
        posts in turn needs another call. Posted as a read, as reads run after all that a person
        asked for, and in the order posted. */
    inline bool finishPresetFileWork (int timeoutMs = 10000)
    {
        PresetFileWorker sentinel;
        bool answered = false;
        sentinel.postLatest (0, { [&answered] (const PresetFileWorker::Task& task) { task.handOver ([&answered] { answered = true; }); } });
        return pumpUntil ([&] { return answered; }, timeoutMs);
    }

    /** Runs a function on the preset file thread (after the work posted before) and returns once it has run. */
    inline bool onPresetFileThread (std::function<void()> function)
    {
        PresetFileWorker worker;
        bool ran = false;
        worker.postLatest (0, { [&ran, function] (const PresetFileWorker::Task& task)
        {
            function();
            task.handOver ([&ran] { ran = true; });
        } });
        return pumpUntil ([&] { return ran; }, 10000);
    }

    /** Whether every preset row of the browser shows its creator: the rows are listed first, their
        files read for the rows in view first, then the rest, a batch at a time. */
    inline bool showsEveryCreator (const PresetManagerComponentLumora& browser)
    {
        const auto& rows = browser.presetList.rows;
        return std::all_of (rows.begin(), rows.end(), [] (const PresetItemLabel* row) { return row->authorRead; });
    }
}
