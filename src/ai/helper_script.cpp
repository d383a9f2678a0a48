// The helper script's text, written into the AI folder before every run.
#include "ai/helper.hpp"

namespace ovrane::ai {

// Holds the Python program that checks a model, speaks a text or makes music, one action per run.
// main() parses the arguments and returns the action's result as the exit status, 2 for an unknown
// model. Model packages are imported inside the chosen branch, so a run needs only its own model's
// modules, and an uncaught import error ends standard error with the line missing_module() looks
// for. Music passes through intermediate files beside --out and then ffmpeg; for heartmula,
// --seconds 30 becomes 30000 ms. Any edit to this text makes write_helper_script() replace the
// copy on disk.
const std::string_view kHelperScript = R"PY("""Ovrane's local AI helper: speaks narration and makes music with the models
installed in Ovrane's private Python environment.

    strov_ai.py check MODEL
    strov_ai.py tts MODEL --text-file FILE [--voice NAME] [--ref WAV] [--ref-text-file FILE] --out FILE
    strov_ai.py music MODEL [--prompt TEXT] [--lyrics-file FILE] [--seconds N] [--repo DIR] --out FILE

Everything runs on this computer; nothing is uploaded.
"""
import argparse
import importlib
import os
import subprocess
import sys

CHECK_MODULES = {
    "kokoro": "kokoro",
    "kitten": "kittentts",
    "omnivoice": "omnivoice",
    "chatterbox": "chatterbox.tts",
    "yue2": "yue2",
    "heartmula": "heartlib",
}


def processing_device():
    try:
        import torch

        if torch.cuda.is_available():
            return "cuda"
        mps = getattr(torch.backends, "mps", None)
        if mps is not None and mps.is_available():
            return "mps"
    except Exception:
        pass
    return "cpu"


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read().strip()


def write_text(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def write_wav(path, samples, rate):
    import numpy as np
    import soundfile as sf

    sf.write(path, np.asarray(samples, dtype=np.float32).reshape(-1), rate)


def run(command, **options):
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, **options)


def remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def check(args):
    module = CHECK_MODULES.get(args.model)
    if module is None:
        print("unknown model")
        return 2
    importlib.import_module(module)
    print("ok")
    return 0


def tts(args):
    text = read_text(args.text_file)
    if args.model == "kokoro":
        import numpy as np
        from kokoro import KPipeline

        voice = args.voice or "af_heart"
        pipeline = KPipeline(lang_code=voice[0])
        parts = [np.asarray(audio, dtype=np.float32).reshape(-1) for _, _, audio in pipeline(text, voice=voice)]
        write_wav(args.out, np.concatenate(parts) if parts else np.zeros(0, dtype=np.float32), 24000)
    elif args.model == "kitten":
        from kittentts import KittenTTS

        model = KittenTTS("KittenML/kitten-tts-nano-0.8-fp32")
        write_wav(args.out, model.generate(text, voice=args.voice or "Jasper"), 24000)
    elif args.model == "omnivoice":
        import torch
        from omnivoice import OmniVoice

        device = processing_device()
        model = OmniVoice.from_pretrained(
            "k2-fsa/OmniVoice",
            device_map="cuda:0" if device == "cuda" else device,
            dtype=torch.float16 if device == "cuda" else torch.float32,
        )
        options = {}
        if args.ref:
            options["ref_audio"] = args.ref
            if args.ref_text_file:
                options["ref_text"] = read_text(args.ref_text_file)
        audio = model.generate(text=text, **options)
        write_wav(args.out, audio[0], 24000)
    elif args.model == "chatterbox":
        import torchaudio
        from chatterbox.tts import ChatterboxTTS

        model = ChatterboxTTS.from_pretrained(device=processing_device())
        options = {"audio_prompt_path": args.ref} if args.ref else {}
        torchaudio.save(args.out, model.generate(text, **options), model.sr)
    else:
        print("This voice model isn't supported by the helper.", file=sys.stderr)
        return 2
    return 0


def music(args):
    lyrics = ""
    if args.lyrics_file and os.path.exists(args.lyrics_file):
        lyrics = read_text(args.lyrics_file)
    if args.model == "yue2":
        from yue2 import YuE2Pipeline

        pipeline = YuE2Pipeline.from_pretrained("m-a-p/YuE2-3B", device="cuda")
        song = pipeline.generate(genre=args.prompt, lyrics=lyrics or "[instrumental]", cot_mode="full", seed=42)
        flac = args.out + ".flac"
        song.save(flac)
        run(["ffmpeg", "-y", "-loglevel", "error", "-i", flac, "-t", args.seconds, args.out])
        remove(flac)
    elif args.model == "heartmula":
        repo = args.repo
        tags = args.out + ".tags.txt"
        lyrics_file = args.out + ".lyrics.txt"
        mp3 = args.out + ".mp3"
        try:
            write_text(tags, args.prompt)
            write_text(lyrics_file, lyrics or "[instrumental]")
            run(
                [
                    sys.executable,
                    os.path.join(repo, "examples", "run_music_generation.py"),
                    "--model_path=" + os.path.join(repo, "ckpt"),
                    "--version=3B",
                    "--lyrics",
                    lyrics_file,
                    "--tags",
                    tags,
                    "--save_path",
                    mp3,
                    "--max_audio_length_ms",
                    str(int(round(float(args.seconds) * 1000))),
                    "--lazy_load",
                    "true",
                ],
                cwd=repo,
            )
            run(["ffmpeg", "-y", "-loglevel", "error", "-i", mp3, args.out])
        finally:
            for leftover in (mp3, tags, lyrics_file):
                remove(leftover)
    else:
        print("This music model isn't supported by the helper.", file=sys.stderr)
        return 2
    return 0


def main():
    parser = argparse.ArgumentParser(prog="strov_ai.py", description="Ovrane's local AI helper.")
    parser.add_argument("action", choices=["check", "tts", "music"])
    parser.add_argument("model")
    parser.add_argument("--text-file")
    parser.add_argument("--voice", default="")
    parser.add_argument("--ref")
    parser.add_argument("--ref-text-file")
    parser.add_argument("--prompt", default="calm background music")
    parser.add_argument("--lyrics-file")
    parser.add_argument("--seconds", default="30")
    parser.add_argument("--repo", default="")
    parser.add_argument("--out")
    args = parser.parse_args()
    return {"check": check, "tts": tts, "music": music}[args.action](args)


if __name__ == "__main__":
    sys.exit(main())
)PY";

}  // namespace ovrane::ai
