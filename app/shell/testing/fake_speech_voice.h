#pragma once
// A voice that records what it is asked to speak and stays "speaking" for
// as long as the test says.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <memory>

#include "app/shell/speech.h"

struct FakeSpeechLog {
    QStringList texts;
    int stops = 0;
    std::atomic<bool> speaking{false};
    std::atomic<int> speakingPolls{0};
    // Polls of IsSpeaking after which the voice falls silent by itself.
    int silentAfterPolls = 0;
    int result = 1;
    bool japanese = true;
    // What the voice answers when asked why it was not heard.
    QString trouble;
};

class FakeSpeechVoice : public SpeechVoice {
public:
    explicit FakeSpeechVoice(std::shared_ptr<FakeSpeechLog> log) : log_(std::move(log)) {}
    int Speak(const QString& text, bool stopFirst) override
    {
        if (stopFirst) ++log_->stops;
        if (!text.isEmpty()) {
            log_->texts.append(text);
            log_->speaking = true;
        }
        return log_->result;
    }
    bool IsSpeaking() const override
    {
        if (++log_->speakingPolls >= log_->silentAfterPolls) log_->speaking = false;
        return log_->speaking;
    }
    bool SpeaksJapanese() const override { return log_->japanese; }
    QString Trouble() const override { return log_->trouble; }

private:
    std::shared_ptr<FakeSpeechLog> log_;
};
