# VST3 wrapper: telling the host's parameter changes from the user's without a thread_local.
# JUCE 7.0.5 marks "this thread is applying a host change" in a static thread_local bool, set in
# setValueAndNotifyIfChanged (reached from process) and read by the controller's paramChanged. A
# loaded module's thread_local is allocated on a thread's first touch: by glibc's __tls_get_addr
# for a dlopened module, and always by MinGW's emulated TLS, so every new host audio thread made a
# heap call in its first process call with a parameter change. The mark now lives in a fixed table
# of thread ids (source/processor/HostChangeThreads), reached through three functions the plug-in
# defines (source/processor/Vst3WrapperHooks.cpp). The mark is per thread as before, so a change
# the user makes on the message thread while the audio thread applies the host's is still sent.
set(_vst3_wrapper "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

# The declarations go before the namespace; its opening text stays for the other patches to find.
grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "namespace juce\n{\n\nusing namespace Steinberg;\n"
    "// Grainfold: the threads applying a host's parameter changes, kept by the plug-in.\nint grainfoldVst3EnterHostChange() noexcept;\nvoid grainfoldVst3LeaveHostChange (int slot) noexcept;\nbool grainfoldVst3IsInHostChange() noexcept;\n\nnamespace juce\n{\n\nusing namespace Steinberg;\n"
    "the wrapper's namespace opening")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "static thread_local bool inParameterChangedCallback = false;

static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (param.getValue() == newValue)
        return;

    const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };
    param.setValueNotifyingHost (newValue);
}"
    "struct InHostParameterChange
{
    InHostParameterChange() noexcept = default;
    ~InHostParameterChange() { grainfoldVst3LeaveHostChange (slot); }

    const int slot = grainfoldVst3EnterHostChange();

    JUCE_DECLARE_NON_COPYABLE (InHostParameterChange)
};

static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (param.getValue() == newValue)
        return;

    const InHostParameterChange scopedSetter;
    param.setValueNotifyingHost (newValue);
}"
    "the thread_local inParameterChangedCallback and its setter")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "        if (inParameterChangedCallback || inSetState)\n"
    "        if (grainfoldVst3IsInHostChange() || inSetState)\n"
    "paramChanged's check of inParameterChangedCallback")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "        inParameterChangedCallback = false;\n\n"
    ""
    "the component's reset of inParameterChangedCallback")
